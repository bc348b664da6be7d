// Little-endian field access for the control record and the binary files: every field is
// read and written by byte offset, never by laying a struct over the bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qvos
{

inline std::uint32_t LoadU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::int32_t LoadI32(const unsigned char* p)
{
    return static_cast<std::int32_t>(LoadU32(p));
}
inline float LoadF32(const unsigned char* p)
{
    return std::bit_cast<float>(LoadU32(p));
}
inline std::int16_t LoadI16(const unsigned char* p)
{
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}

inline void StoreU32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline void StoreI32(unsigned char* p, std::int32_t v)
{
    StoreU32(p, static_cast<std::uint32_t>(v));
}
inline void StoreF32(unsigned char* p, float v)
{
    StoreU32(p, std::bit_cast<std::uint32_t>(v));
}
inline void StoreI16(unsigned char* p, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
}

// A fixed-width text field up to its first NUL, with trailing blanks, tabs and NULs trimmed.
inline std::string LoadText(const unsigned char* p, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
        --n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Appends fields to a growing byte buffer.
class ByteWriter
{
  public:
    void I32(std::int32_t v)
    {
        Grow(4, [&](unsigned char* p) { StoreI32(p, v); });
    }
    void F32(float v)
    {
        Grow(4, [&](unsigned char* p) { StoreF32(p, v); });
    }
    void I16(std::int16_t v)
    {
        Grow(2, [&](unsigned char* p) { StoreI16(p, v); });
    }
    void Bytes(const unsigned char* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    // Text in a field of `width` bytes, cut to the width and padded with `pad`.
    void Text(std::string_view text, std::size_t width, char pad)
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes_.push_back(static_cast<unsigned char>(i < text.size() ? text[i] : pad));
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

  private:
    template <class F> void Grow(std::size_t n, F&& store)
    {
        bytes_.resize(bytes_.size() + n);
        store(bytes_.data() + bytes_.size() - n);
    }
    std::vector<unsigned char> bytes_;
};

} // namespace qvos
