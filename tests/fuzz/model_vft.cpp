// The model as VFT text (node number, x, z, velocity per line) imported into a folder's model
// table, checked as a grid and, when it passes, loaded as the grid the programs build from it
// and exported again as VFT and DAT text.
#include "model/quasigrid/model_text.h"
#include "model/quasigrid/quasigrid.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One folder for every input: the import empties its table first.
    static const std::string dir = qvfuzz::FreshDir("model");
    const std::string file = qvfuzz::WriteInput("model.vft", qvfuzz::AsText(data, size));
    int code = 0;
    {
        std::string why;
        TCModelImpex in(file, dir, 'I', &why);
        if (in.stage != 0)
            Broken("the model table cannot be opened: " + why);
        int line = 0;
        code = in.ImportVFT(2, line, &why);
    }
    if (code != 0)
        return 0;

    BCQuasiGrid grid;
    if (grid.LoadModelDb(dir, false, 1, false)) {
        float vmin = 0, vmax = 0;
        grid.GetVelocityBounds(vmin, vmax);
        (void)grid.GetMinDistanceX();
        (void)grid.GetMinDistanceZ();
        (void)grid.FindNullVelocity();
        (void)SaveVelocityToVELfile(qvfuzz::TempDir() + "/model.vel", &grid);
    }
    for (bool inverted : {false, true}) {
        TCModelImpex out(qvfuzz::TempDir() + "/out.vft", dir, 'E');
        (void)out.ExportVFT(inverted);
        TCModelImpex dat(qvfuzz::TempDir() + "/out.dat", dir, 'E');
        (void)dat.ExportDAT(inverted);
    }
    return 0;
}
