// The TX-curve set description (".txs": reciprocal couples of one wave) as the node's readers
// take it: the first ".txs" file of a folder, its name giving the set. A set that loads saves
// and loads back the same couples.
// Input: one byte choosing the file's name (the set), then the file's bytes.
#include "model/project/ref_curve_set.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

using qvfuzz::Broken;

namespace
{
// Names the readers meet: a wave's set, the largest 16-bit set, one past it, and no number.
constexpr const char* kNames[] = {"12.txs", "32767.txs", "32768.txs", "-13.TXS", "set.txs"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string dir = qvfuzz::FreshDir("txs");
    {
        std::ofstream out(dir + "/" + kNames[data[0] % std::size(kNames)], std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    TCRefCurveSet set;
    if (!set.Load(dir))
        return 0;
    for (const TCRcpCouple& c : set)
        if (!std::isfinite(c.RcpTime))
            Broken("a couple was taken with a time that is no number");

    const std::string copy = qvfuzz::FreshDir("txs-copy");
    std::string why;
    if (!set.Save(copy, &why))
        Broken("a set that loaded cannot be saved: " + why);
    if (set.empty())
        return 0;
    TCRefCurveSet back;
    if (!back.Load(copy))
        Broken("a saved set does not load");
    if (back.SetID != set.SetID || back.size() != set.size())
        Broken("a saved set loads with another name or count");
    for (std::size_t i = 0; i < set.size(); ++i)
        if (back[i].FirstID != set[i].FirstID || back[i].SecondID != set[i].SecondID)
            Broken("a saved couple loads with other identifiers");
    return 0;
}
