#!/usr/bin/env python3
"""The damped system of a bench_inversion survey solved by SciPy's LSQR, side by side with the
inversion solver's preconditioned conjugate gradients.

Reads DIR/<grid>_<rays>.{meta,rays,x} written by `bench_inversion --export DIR` and prints rows
in the benchmark format (bench/common/bench_harness.h).

The solver minimises sum_rays (r - t.x)^2 / lambda + vol |x|^2 (damping, method 0), so LSQR
gets A = t / sqrt(lambda), b = r / sqrt(lambda) and damp = sqrt(vol). Both solutions are
measured by the solver's own stopping figure, the Jacobi-scaled residual of the normal
equations relative to its value at x = 0, and against a reference solved by LSQR to 1e-10.
"""
import glob
import os
import resource
import sys
import time

import numpy as np
from scipy.sparse import csr_matrix, diags, vstack
from scipy.sparse.linalg import lsqr


def read_meta(path):
    meta = {}
    with open(path) as f:
        for line in f:
            key, value = line.split()
            meta[key] = float(value)
    return meta


def read_rays(path, nnz, rays):
    raw = np.fromfile(path, dtype=np.uint8)
    indptr = np.zeros(rays + 1, dtype=np.int64)
    indices = np.empty(nnz, dtype=np.int32)
    data = np.empty(nnz, dtype=np.float32)
    residual = np.empty(rays, dtype=np.float64)
    at = 0
    filled = 0
    for r in range(rays):
        count = int(np.frombuffer(raw, dtype=np.int32, count=1, offset=at)[0])
        residual[r] = np.frombuffer(raw, dtype=np.float32, count=1, offset=at + 4)[0]
        at += 8
        indices[filled:filled + count] = np.frombuffer(raw, dtype=np.int32, count=count, offset=at)
        at += 4 * count
        data[filled:filled + count] = np.frombuffer(raw, dtype=np.float32, count=count, offset=at)
        at += 4 * count
        filled += count
        indptr[r + 1] = filled
    return indptr, indices, data, residual


def row(case, sizes, params, seconds, figures):
    # The peak of this Python process so far (its matrices, not the solver's).
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    p = ";".join(f"{k}={v}" for k, v in params.items())
    f = ";".join(f"{k}={v}" for k, v in figures.items())
    print(f"inversion,{case},{sizes},{p},3,{seconds:.6f},{f},{peak:.1f}", flush=True)


def compare(stem):
    meta = read_meta(stem + ".meta")
    nx, ny, rays, nnz = int(meta["nx"]), int(meta["ny"]), int(meta["rays"]), int(meta["nnz"])
    n = nx * ny
    lam, vol = meta["lambda"], meta["vol"]
    x_pcg = np.fromfile(stem + ".x", dtype=np.float32).astype(np.float64)
    indptr, indices, data, residual = read_rays(stem + ".rays", nnz, rays)
    scale = 1.0 / np.sqrt(lam)
    a = csr_matrix((data.astype(np.float64) * scale, indices, indptr), shape=(rays, n))
    b = residual * scale
    damp = np.sqrt(vol)

    # The solver's stopping figure: |D (A'b - M x)| / |D A'b| with D = 1 / diag(M).
    atb = a.T @ b
    diag = np.bincount(a.indices, weights=a.data * a.data, minlength=n) + vol
    d = np.where(diag > 0, 1.0 / diag, 0.0)
    norm0 = np.linalg.norm(d * atb)

    def accuracy(x):
        mx = a.T @ (a @ x) + vol * x
        return np.linalg.norm(d * (atb - mx)) / norm0

    def rel(u, v):
        return np.linalg.norm(u - v) / max(np.linalg.norm(v), 1e-300)

    t0 = time.perf_counter()
    ref = lsqr(a, b, damp=damp, atol=1e-10, btol=1e-10, iter_lim=100000)[0]
    ref_seconds = time.perf_counter() - t0

    acc_pcg = accuracy(x_pcg)
    sizes = f"{nx}x{ny}"
    params = {"rays": rays, "method": "0_damping", "accuracy": f"{meta['accuracy']:g}"}

    # LSQR as it comes, and with the same Jacobi column scaling as the solver's preconditioner
    # (LSQR on [A; damp I] S, x = S y). Tolerances tighten until LSQR is as accurate as PCG.
    root = np.sqrt(d)
    ks = vstack([(a @ diags(root)).tocsr(), diags(damp * root)]).tocsr()
    kb = np.concatenate([b, np.zeros(n)])
    variants = {
        "lsqr": lambda tol: lsqr(a, b, damp=damp, atol=tol, btol=tol, iter_lim=100000),
        "lsqr_jacobi": lambda tol: lsqr(ks, kb, atol=tol, btol=tol, iter_lim=100000),
    }
    for name, solve in variants.items():
        chosen = None
        for tol in (1e-2, 3e-3, 1e-3, 3e-4, 1e-4, 3e-5, 1e-5, 3e-6, 1e-6, 1e-7, 1e-8):
            t0 = time.perf_counter()
            out = solve(tol)
            seconds = time.perf_counter() - t0
            x = out[0] if name == "lsqr" else root * out[0]
            acc = accuracy(x)
            chosen = (tol, seconds, int(out[2]), acc, x)
            if acc <= acc_pcg:
                break
        tol, seconds, iterations, acc, x = chosen
        # The median of three runs at the tolerance chosen.
        times = [seconds]
        for _ in range(2):
            t0 = time.perf_counter()
            solve(tol)
            times.append(time.perf_counter() - t0)
        seconds = float(np.median(times))
        figures = {
            "pcg_solve_s": f"{meta['pcg_solve_s']:.4f}",
            "lsqr_s": f"{seconds:.4f}",
            "lsqr_over_pcg_time": f"{seconds / meta['pcg_solve_s']:.2f}",
            "pcg_iterations": int(meta["pcg_iterations"]),
            "lsqr_iterations": iterations,
            "lsqr_tol": f"{tol:g}",
            "pcg_accuracy": f"{acc_pcg:.2e}",
            "lsqr_accuracy": f"{acc:.2e}",
            "rel_diff_pcg_lsqr": f"{rel(x_pcg, x):.2e}",
            "pcg_rel_err_vs_ref": f"{rel(x_pcg, ref):.2e}",
            "lsqr_rel_err_vs_ref": f"{rel(x, ref):.2e}",
            "reference_s": f"{ref_seconds:.3f}",
        }
        row(f"side_by_side_{name}", sizes, params, seconds, figures)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    stems = sorted(p[:-5] for p in glob.glob(os.path.join(folder, "*.meta")))
    if not stems:
        print("# lsqr_compare: no exported surveys in " + folder, flush=True)
    for stem in stems:
        compare(stem)


if __name__ == "__main__":
    main()
