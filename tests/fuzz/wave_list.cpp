// The wave lists: the project's own ("qv2waves.wl2", one attribute line per wave and the
// list's line) and the Vorlen product's wave attribute file ("waves.atr"). A list that loads is
// used as the viewers use it, saved as the project's list and must load back with the same
// waves and colours.
// Input: one byte choosing the file (even: the project's list, odd: the product's), then the
// file's bytes.
#include "foundation/settings/shared_names.h"
#include "model/project/waves.h"
#include "platform/os/folders.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qvfuzz::Broken;

namespace
{

void Use(const TCQV2Waves& waves)
{
    std::vector<int> ids;
    (void)waves.GetWaveIDs(ids);
    std::vector<TCIntPoint> colours;
    (void)waves.GetWaveIdColors(colours, true);
    std::vector<int> horizons;
    (void)waves.GetNumOfHorizons(&horizons);
    (void)waves.GetNumOfSecondary();
    (void)waves.VisibleExists();
    for (std::size_t i = 0; i < waves.size(); ++i) {
        const int id = waves[i].ID;
        TCBaseAttr1 attr;
        (void)waves.GetBaseDA(id, attr);
        (void)waves.GetColor(id);
        (void)waves.IsVisible(id);
        (void)TCQV2Waves::GetWaveTypeStr(id, i == 0);
        for (int selector = TCQV2Waves::wkPrimary; selector <= TCQV2Waves::wkConverted; ++selector)
            (void)waves.IsWave(static_cast<int>(i), selector);
    }
    for (const int h : horizons)
        (void)waves.GetWaveForHorizon(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool product = data[0] % 2 != 0;
    const std::string dir = qvfuzz::FreshDir("waves");
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TCQV2Waves waves;
    if (product) {
        if (!waves.LoadVorlenWaves(qvfuzz::WriteInput("waves/waves.atr", bytes)))
            return 0;
    } else {
        (void)qvfuzz::WriteInput(qvos::JoinPath("waves", SharedNames::kWaveListFile), bytes);
        if (!waves.Load(dir))
            return 0;
    }
    Use(waves);

    const std::string copy = qvfuzz::FreshDir("waves-copy");
    std::string why;
    if (!waves.Save(copy, &why))
        Broken("a list that loaded cannot be saved: " + why);
    TCQV2Waves back;
    if (!back.Load(copy)) {
        // The project's list refuses repeated colours and identifiers; the product's file
        // may hold them.
        if (!product)
            Broken("a saved list does not load");
        return 0;
    }
    if (back.size() != waves.size())
        Broken("a saved list loads with another number of waves");
    for (std::size_t i = 0; i < waves.size(); ++i)
        if (back[i].ID != waves[i].ID || back[i].NodeColor != waves[i].NodeColor)
            Broken("a saved list loads with other waves or colours");
    return 0;
}
