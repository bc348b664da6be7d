// MG curve files as the model editor, the horizon builder and the primary-model wireframe read
// them: every curve, both item rules, and the search for one curve. Curves that are read are
// written again by the suite's MG writer and must read back as the same curves.
#include "model/project/mg_curves.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = qvfuzz::WriteInput("curves.mg", qvfuzz::AsText(data, size));
    for (const TCMGItems items : {TCMGItems::kAtLeastThree, TCMGItems::kExactlyThree}) {
        std::vector<TCMGCurve> curves;
        const TCMGStatus status = MG_ReadCurves(file, curves, items);
        if (!status.Ok())
            continue;
        std::vector<BCFPoint> points;
        for (const int wanted : {curves.empty() ? 1 : curves.front().Number, -1})
            (void)MG_ReadCurve(file, wanted, points, items);

        TCMGWriter writer(TCMGWriter::kEditorWidth);
        std::size_t count = 0;
        for (const TCMGCurve& c : curves) {
            if (c.Points.empty())
                Broken("a curve was read without points");
            for (const BCFPoint& p : c.Points) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    Broken("a point was read that is no number");
                writer.Add(c.Number, fmt::format("{:.3f}", p.x), fmt::format("{:.3f}", p.y));
            }
            count += c.Points.size();
        }
        const std::string copy = qvfuzz::TempDir() + "/copy.mg";
        std::string why;
        if (!writer.Save(copy, &why))
            Broken("cannot write " + copy + ": " + why);
        std::vector<TCMGCurve> back;
        if (!MG_ReadCurves(copy, back, items).Ok())
            Broken("written curves do not read back:\n" + writer.Text());
        std::size_t backCount = 0;
        for (const TCMGCurve& c : back)
            backCount += c.Points.size();
        if (back.size() != curves.size() || backCount != count)
            Broken("written curves read back as others:\n" + writer.Text());
    }
    return 0;
}
