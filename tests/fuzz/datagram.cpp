// Datagrams as another process of the same user may send them to a window's endpoint: the
// transport's decoder must refuse what is malformed, and a datagram it takes must be the
// encoding of what it decoded, byte for byte.
#include "platform/os/transport.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using qvfuzz::Broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    const auto m = qvos::DecodeDatagram(bytes, size);
    if (!m)
        return 0;
    if (m->payload.size() > qvos::kMaxPayload)
        Broken("a payload of " + std::to_string(m->payload.size()) + " bytes was taken");
    if (m->target == 0 && m->kind != qvos::MessageKind::Reply)
        Broken("a message to no window was taken");
    const std::vector<std::byte> again = qvos::EncodeDatagram(*m);
    if (again.size() != size || std::memcmp(again.data(), bytes, size) != 0)
        Broken("a decoded datagram encodes to other bytes");
    return 0;
}
