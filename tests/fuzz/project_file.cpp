// The project file of a node folder ("qv2pj.mod", ".ifa" or ".irz"), loaded as every program
// loads it at start; a project that loads is saved and must load back the same.
// Input: one byte choosing the file's kind (its value modulo 3), then the file's bytes.
#include "model/project/project.h"
#include "platform/os/folders.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

using qvfuzz::Broken;

namespace
{

void UseFormats(const TCQV2Project& p)
{
    for (char letter : {'X', 'Z', 'T', 'V', 'R'}) {
        (void)p.GetVarFormat(letter);
        (void)p.GetPrecision(letter);
        (void)p.GetVarMask(letter);
        (void)p.GetCompResDecimal(letter);
        for (float v : {0.0f, -1.5f, 123456.789f, 3e38f, p.ModelRect.left, p.VelBounds.y})
            (void)p.GetVarStr(v, letter);
    }
    (void)p.GetCompuRes();
    (void)p.GetXCompuResAsString();
    (void)p.GetZCompuResAsString();
    for (float v : {p.VelBounds.x, p.VelBounds.y, 0.0f, -1.0f, 1e30f}) {
        (void)p.IsVValid(v);
        (void)p.TrimVelocity(v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TCProjKind kind = static_cast<TCProjKind>(data[0] % 3);
    const std::string dir = qvfuzz::FreshDir("project");
    {
        std::ofstream out(qvos::JoinPath(dir, GetProjFileName(kind)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    TCQV2Project p;
    if (!p.Load(dir))
        return 0;
    UseFormats(p);

    // Saving a project that loaded must never make it unloadable, and what a program relies
    // on comes back as it was: kind, flags, formats, scale factors and the model rectangle.
    std::string why;
    if (!p.Save(&why))
        return 0;
    TCQV2Project q;
    if (!q.Load(dir))
        Broken("a loaded project no longer loads after it was saved");
    const bool same =
        q.Kind == p.Kind && q.Model == p.Model && q.Flags == p.Flags && q.Formats == p.Formats &&
        q.Scale.x == p.Scale.x && q.Scale.y == p.Scale.y && q.ModelRect.left == p.ModelRect.left &&
        q.ModelRect.right == p.ModelRect.right && q.ModelRect.top == p.ModelRect.top &&
        q.ModelRect.bottom == p.ModelRect.bottom;
    if (!same)
        Broken("a saved project loads back with other values");
    UseFormats(q);
    return 0;
}
