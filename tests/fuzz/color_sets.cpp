// Colour-set files ("name=c1,c2,..." per line) as the colour-set chooser reads them: the sets,
// their names and colours, the colours handed to a spectrum of as many base points. A file
// that loads is saved and must load back with the same sets; a set put in by name is found.
#include "display/gridmanager/color_sets.h"
#include "display/spectrum/spectrum.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = qvfuzz::WriteInput("spectrum.cs", qvfuzz::AsText(data, size));
    TCColorSetList sets;
    const TCColorSetList::LoadResult loaded = sets.Load(file);
    if (loaded == TCColorSetList::lrNoSets)
        return 0;
    for (int i = 0; i < sets.Count(); ++i) {
        const std::string name = sets.Name(i);
        const std::vector<std::string> items = sets.ColorItems(i);
        if (static_cast<int>(items.size()) != TCColorSetList::CountItems(sets.ColorsText(i)))
            Broken("a set's colours are counted two ways");
        (void)sets.Find(name);
        (void)TCColorSetList::IsValidName(name);
        if (items.size() >= 2 && items.size() <= 17) {
            TCSpectrum spectrum;
            std::vector<int> colours(items.size(), 0);
            if (spectrum.SetSpectrum(0.0f, 1.0f, colours) &&
                spectrum.ReplaceColors(sets.ColorsText(i))) {
                std::vector<int> taken;
                spectrum.GetColors(taken);
                for (const int c : taken)
                    if (c < 0 || c > 0xFFFFFF)
                        Broken("a spectrum took a colour that is no RGB value");
                (void)spectrum.GetColorsAsStr();
            }
        }
    }
    if (loaded != TCColorSetList::lrOk)
        return 0;

    const std::string copy = qvfuzz::TempDir() + "/copy.cs";
    std::string why;
    if (!sets.Save(copy, &why))
        Broken("cannot save the sets: " + why);
    TCColorSetList back;
    if (back.Load(copy) != TCColorSetList::lrOk || back.Lines() != sets.Lines())
        Broken("saved sets load back as others");

    if (sets.Count() > 0 && TCColorSetList::IsValidName(sets.Name(0))) {
        const std::string name = sets.Name(0);
        const int at = back.Put(name, "1,2,3");
        if (at < 0 || back.Find(name) != at || back.ColorsText(at) != "1,2,3")
            Broken("a set put in by name is not found with its colours");
        back.Delete(at);
    }
    return 0;
}
