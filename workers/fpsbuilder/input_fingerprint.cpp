/*
 * Each value is prefixed by a one-byte type tag before its bytes enter the hash, so an integer, a
 * float with the same bytes and a null all feed different sequences.
 */
#include "workers/fpsbuilder/input_fingerprint.h"

#include "platform/os/byte_io.h"

void TCFingerprint::Bytes(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        hash_ ^= p[i];
        hash_ *= 0x100000001b3ULL;
    }
}

void TCFingerprint::Add(std::int64_t v)
{
    unsigned char b[9] = {'i'};
    qvos::StoreU64(b + 1, static_cast<std::uint64_t>(v));
    Bytes(b, sizeof b);
}

void TCFingerprint::Add(double v)
{
    unsigned char b[9] = {'d'};
    qvos::StoreF64(b + 1, v);
    Bytes(b, sizeof b);
}

void TCFingerprint::Add(float v)
{
    unsigned char b[5] = {'f'};
    qvos::StoreF32(b + 1, v);
    Bytes(b, sizeof b);
}

void TCFingerprint::Add(std::string_view text)
{
    // The length comes first, so "ab" then "c" hashes differently from "a" then "bc".
    Add(static_cast<std::int64_t>(text.size()));
    Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void TCFingerprint::AddNull()
{
    const unsigned char b = 'n';
    Bytes(&b, 1);
}
