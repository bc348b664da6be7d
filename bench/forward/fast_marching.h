// A textbook second-order fast-marching eikonal solver on a regular grid, the yardstick of the
// forward engine's comparison rows: nodes accepted in time order from a binary heap, each
// trial time from the upwind quadratic with one-sided second-order differences where the two
// upwind neighbours along an axis are accepted and in order, first-order ones otherwise.
// Slowness is sampled at the nodes; the source is a node, its neighbours start at the
// straight-ray time with the source's slowness.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace qvbench
{

class FastMarching
{
  public:
    // nx x nz nodes, spacing dx and dz; slowness(i, k) of node (i, k), k the row (0 deepest).
    FastMarching(int nx, int nz, double dx, double dz,
                 const std::function<double(int, int)>& slowness)
        : nx_(nx), nz_(nz), dx_(dx), dz_(dz), s_(static_cast<std::size_t>(nx) * nz), t_(s_.size()),
          state_(s_.size())
    {
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k)
                s_[Index(i, k)] = slowness(i, k);
    }

    // Travel times from the node (si, sk), row-major by column as Index.
    const std::vector<double>& Solve(int si, int sk)
    {
        std::fill(t_.begin(), t_.end(), kFar);
        std::fill(state_.begin(), state_.end(), kFarState);
        Heap heap;
        const std::size_t src = Index(si, sk);
        t_[src] = 0.0;
        state_[src] = kAccepted;
        for (int di = -1; di <= 1; ++di)
            for (int dk = -1; dk <= 1; ++dk) {
                const int i = si + di, k = sk + dk;
                if ((di == 0 && dk == 0) || !Inside(i, k))
                    continue;
                const std::size_t n = Index(i, k);
                t_[n] = std::hypot(di * dx_, dk * dz_) * s_[src];
                state_[n] = kTrial;
                heap.push({t_[n], n});
            }
        while (!heap.empty()) {
            const auto [t, n] = heap.top();
            heap.pop();
            if (state_[n] == kAccepted || t > t_[n])
                continue; // a stale entry
            state_[n] = kAccepted;
            const int i = static_cast<int>(n / nz_), k = static_cast<int>(n % nz_);
            const int ni[4] = {i - 1, i + 1, i, i}, nk[4] = {k, k, k - 1, k + 1};
            for (int e = 0; e < 4; ++e) {
                if (!Inside(ni[e], nk[e]))
                    continue;
                const std::size_t m = Index(ni[e], nk[e]);
                if (state_[m] == kAccepted)
                    continue;
                const double u = Update(ni[e], nk[e]);
                if (u < t_[m]) {
                    t_[m] = u;
                    state_[m] = kTrial;
                    heap.push({u, m});
                }
            }
        }
        return t_;
    }

    std::size_t Index(int i, int k) const { return static_cast<std::size_t>(i) * nz_ + k; }

  private:
    using Entry = std::pair<double, std::size_t>;
    using Heap = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;
    static constexpr double kFar = std::numeric_limits<double>::infinity();
    enum : std::uint8_t { kFarState, kTrial, kAccepted };

    bool Inside(int i, int k) const { return i >= 0 && i < nx_ && k >= 0 && k < nz_; }
    bool Known(int i, int k) const { return Inside(i, k) && state_[Index(i, k)] == kAccepted; }
    double T(int i, int k) const { return t_[Index(i, k)]; }

    // Along one axis: the upwind coefficient and the time it pulls towards (alpha = 0: none).
    void Axis(int i, int k, int di, int dk, double h, double& alpha, double& tau) const
    {
        alpha = 0.0;
        double nearest = kFar; // the upwind neighbour: the earlier of the two known ones
        for (const int sign : {-1, 1}) {
            const int i1 = i + sign * di, k1 = k + sign * dk;
            if (!Known(i1, k1))
                continue;
            const double t1 = T(i1, k1);
            if (t1 >= nearest)
                continue;
            nearest = t1;
            const int i2 = i1 + sign * di, k2 = k1 + sign * dk;
            if (Known(i2, k2) && T(i2, k2) <= t1) {
                alpha = 1.5 / h; // (3T - 4T1 + T2) / 2h
                tau = (4.0 * t1 - T(i2, k2)) / 3.0;
            } else {
                alpha = 1.0 / h;
                tau = t1;
            }
        }
    }

    double Update(int i, int k) const
    {
        const double s = s_[Index(i, k)];
        double a[2], tau[2];
        Axis(i, k, 1, 0, dx_, a[0], tau[0]);
        Axis(i, k, 0, 1, dz_, a[1], tau[1]);
        double best = kFar;
        for (int d = 0; d < 2; ++d)
            if (a[d] > 0.0)
                best = std::min(best, tau[d] + s / a[d]);
        if (a[0] > 0.0 && a[1] > 0.0) {
            // sum a^2 (T - tau)^2 = s^2, the larger root when it lies above both taus.
            const double A = a[0] * a[0] + a[1] * a[1];
            const double B = -2.0 * (a[0] * a[0] * tau[0] + a[1] * a[1] * tau[1]);
            const double C = a[0] * a[0] * tau[0] * tau[0] + a[1] * a[1] * tau[1] * tau[1] - s * s;
            const double disc = B * B - 4.0 * A * C;
            if (disc >= 0.0) {
                const double t = (-B + std::sqrt(disc)) / (2.0 * A);
                if (t >= std::max(tau[0], tau[1]))
                    best = std::min(best, t);
            }
        }
        return best;
    }

    int nx_, nz_;
    double dx_, dz_;
    std::vector<double> s_, t_;
    std::vector<std::uint8_t> state_;
};

} // namespace qvbench
