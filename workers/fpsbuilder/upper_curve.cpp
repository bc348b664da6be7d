/*
 * Keeps the upper bound curve as points sorted by x and evaluates it piecewise linearly, flat
 * beyond the ends. Insert and Replace keep that order with at least Tolerance between neighbours
 * and refuse x outside the current span; SetTolerance derives the spacing from the first gap and
 * the X format. The file holds pairs of 32-bit floats and is deleted when fewer than two points
 * remain. LoadModelAndCurve falls back to a two-point curve along the model's top.
 */
#include "workers/fpsbuilder/upper_curve.h"

#include "foundation/base/number_formats.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/byte_io.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

float TCUpperCurve::GetZ(float x) const
{
    if (Points.empty())
        return 0.0f;
    if (x <= Points.front().x)
        return Points.front().y;
    if (x >= Points.back().x)
        return Points.back().y;
    // After the early returns 1 <= k <= Count() - 1, so k - 1 is valid; e.g. points at 0, 100 and
    // 200 with x 150 give k 2.
    const auto k = static_cast<std::size_t>(
        std::lower_bound(Points.begin(), Points.end(), x,
                         [](const TCFCrvPoint& p, float v) { return p.x < v; }) -
        Points.begin());
    const TCFCrvPoint& b = Points[k];
    if (b.x == x)
        return b.y;
    const TCFCrvPoint& a = Points[k - 1];
    // E.g. a (0, -10), b (1000, -30) and x 250 give -10 + (-20 / 1000) * 250 = -15.
    return a.y + (b.y - a.y) / (b.x - a.x) * (x - a.x);
}

int TCUpperCurve::Insert(float x, float z)
{
    // -2 marks a curve with no span, apart from the -1 of a refused position.
    if (Count() < 2 || Count() > kMaxPoints)
        return -2;
    const int k =
        static_cast<int>(std::lower_bound(Points.begin(), Points.end(), x,
                                          [](const TCFCrvPoint& p, float v) { return p.x < v; }) -
                         Points.begin());
    if (k <= 0 || k > Count() - 1)
        return -1;
    const float lo = Points[static_cast<std::size_t>(k - 1)].x + Tolerance;
    const float hi = Points[static_cast<std::size_t>(k)].x - Tolerance;
    // The negation also refuses a NaN x.
    if (!(lo <= x && x <= hi))
        return -1;
    Points.insert(Points.begin() + k, TCFCrvPoint(x, z, 0));
    return k;
}

int TCUpperCurve::Replace(int index, float x, float z)
{
    if (Count() < 2)
        return -2;
    if (index < 0 || index >= Count())
        return -1;
    const TCFCrvPoint old = Points[static_cast<std::size_t>(index)];
    // The old point leaves before the search, so its own x does not block a new x near it.
    Points.erase(Points.begin() + index);
    // With the point out the curve may hold a single point; the rule is the same.
    int k = -1;
    if (Count() >= 1) {
        const auto it = std::lower_bound(Points.begin(), Points.end(), x,
                                         [](const TCFCrvPoint& p, float v) { return p.x < v; });
        const int at = static_cast<int>(it - Points.begin());
        if (at > 0 && at <= Count() - 1 &&
            Points[static_cast<std::size_t>(at - 1)].x + Tolerance <= x &&
            x <= Points[static_cast<std::size_t>(at)].x - Tolerance) {
            Points.insert(Points.begin() + at, TCFCrvPoint(x, z, 0));
            k = at;
        }
    }
    // A refused replace puts the old point back at its index.
    if (k < 0)
        Points.insert(Points.begin() + index, old);
    return k;
}

void TCUpperCurve::Delete(int index)
{
    if (index >= 0 && index < Count())
        Points.erase(Points.begin() + index);
}

void TCUpperCurve::SetTolerance(const std::string& xFormat)
{
    const double shown = qvos::ParseDouble(FM_GetMinFmtValAsStr(xFormat)).value_or(0.0);
    // E.g. ends at 0 and 1000 with a parsed format value of 0.1 give max(50, 0.10001) = 50; an
    // unparsed value counts as 0.
    const double step = Count() >= 2 ? 0.05 * (double(Points[1].x) - double(Points[0].x)) : 0.0;
    Tolerance = static_cast<float>(std::max(step, shown + 0.00001));
}

void TCUpperCurve::MakeDefault(const BCQuasiGrid& grid)
{
    Points.clear();
    const BCFRect& r = grid.GetDomainRect();
    Points.emplace_back(r.left, grid.GetTopZ(r.left), 0);
    Points.emplace_back(r.right, grid.GetTopZ(r.right), 0);
}

bool TCUpperCurve::LoadFromFile(const std::string& path, std::string* refusal)
{
    // Cleared first, so every refusal leaves an empty curve.
    Points.clear();
    const auto read = qvos::ReadNodeFile(path, refusal);
    if (!read)
        return false;
    const std::string& bytes = *read;
    // At least two 8-byte pairs, with no partial pair.
    if (bytes.size() < 16 || bytes.size() % 8 != 0)
        return false;
    qvos::ByteReader r(bytes.data(), bytes.size());
    while (r.remaining() >= 8) {
        const float x = r.F32();
        const float z = r.F32();
        // Points out of x order or not numbers are no curve: Ho(x) would be meaningless.
        if (!std::isfinite(x) || !std::isfinite(z) || (!Points.empty() && !(Points.back().x < x))) {
            Points.clear();
            return false;
        }
        Points.emplace_back(x, z, 0);
    }
    return true;
}

bool TCUpperCurve::SaveToFile(const std::string& path, std::string* error) const
{
    if (Count() < 2) {
        // ENOENT means the file is already absent, which counts as success.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            if (error)
                *error = "cannot delete " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    qvos::ByteWriter w;
    for (const TCFCrvPoint& p : Points) {
        w.F32(p.x);
        w.F32(p.y);
    }
    const auto& b = w.bytes();
    // The node's curve file is its own: a link there is not written through.
    return qvos::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()),
        {.links = qvos::LinkPolicy::kRefuse}, error);
}

bool TCUpperCurve::SamePoints(const TCUpperCurve& other) const
{
    // The four-iterator std::equal also compares lengths; Tolerance is ignored.
    return std::equal(
        Points.begin(), Points.end(), other.Points.begin(), other.Points.end(),
        [](const TCFCrvPoint& a, const TCFCrvPoint& b) { return a.x == b.x && a.y == b.y; });
}

std::string CurveFile(const std::string& nodeFolder)
{
    return qvos::JoinPath(nodeFolder, SharedNames::kHaubBinFile);
}

bool LoadModelAndCurve(const TCQV2Project& project, BCQuasiGrid& model, TCUpperCurve& curve,
                       std::string* error, std::string* refusal)
{
    if (!model.LoadModelDb(project.GetIniModelDir(), false, 1, false, error))
        return false;
    // Any failed curve load, a refusal included, falls back to the default; only the model load
    // fails the call.
    if (!curve.LoadFromFile(CurveFile(project.NodeDir), refusal))
        curve.MakeDefault(model);
    // Set last because the tolerance depends on the final first gap.
    curve.SetTolerance(project.GetVarFormat('X'));
    return true;
}
