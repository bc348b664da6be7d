// Little-endian field access for the control record, the binary files, the datagrams between
// processes and the shared blocks: every field is read and written by byte offset, never by
// laying a struct over the bytes or copying a number in host order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qvos
{

inline std::uint16_t LoadU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
}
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
    return static_cast<std::int16_t>(LoadU16(p));
}
inline std::uint64_t LoadU64(const unsigned char* p)
{
    return std::uint64_t(LoadU32(p)) | std::uint64_t(LoadU32(p + 4)) << 32;
}
inline double LoadF64(const unsigned char* p)
{
    return std::bit_cast<double>(LoadU64(p));
}

inline void StoreU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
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
    StoreU16(p, static_cast<std::uint16_t>(v));
}
inline void StoreU64(unsigned char* p, std::uint64_t v)
{
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void StoreF64(unsigned char* p, double v)
{
    StoreU64(p, std::bit_cast<std::uint64_t>(v));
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

// Reads fields one after another from a byte range. A read that would reach past the end
// touches nothing beyond it: it yields 0 (or empty text), leaves the offset where it was and
// puts the reader into a failed state that every later read keeps.
class ByteReader
{
  public:
    ByteReader(const void* data, std::size_t size)
        : p_(static_cast<const unsigned char*>(data)), n_(data ? size : 0)
    {
    }

    std::uint8_t U8() { return Take(1) ? p_[pos_ - 1] : 0; }
    std::uint16_t U16() { return Take(2) ? LoadU16(p_ + pos_ - 2) : 0; }
    std::int16_t I16() { return Take(2) ? LoadI16(p_ + pos_ - 2) : 0; }
    std::uint32_t U32() { return Take(4) ? LoadU32(p_ + pos_ - 4) : 0; }
    std::int32_t I32() { return Take(4) ? LoadI32(p_ + pos_ - 4) : 0; }
    float F32() { return Take(4) ? LoadF32(p_ + pos_ - 4) : 0.0f; }
    std::uint64_t U64() { return Take(8) ? LoadU64(p_ + pos_ - 8) : 0; }
    double F64() { return Take(8) ? LoadF64(p_ + pos_ - 8) : 0.0; }
    // A fixed-width text field as LoadText reads it.
    std::string Text(std::size_t width)
    {
        return Take(width) ? LoadText(p_ + pos_ - width, width) : std::string();
    }
    // Passes over `n` bytes; fails like a read when they are not all there.
    bool Skip(std::size_t n) { return Take(n); }

    // False once a read reached past the end.
    bool ok() const { return ok_; }
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return n_ - pos_; }
    // The bytes from the offset on (null when there are none).
    const unsigned char* rest() const { return pos_ < n_ ? p_ + pos_ : nullptr; }

  private:
    bool Take(std::size_t n)
    {
        if (!ok_ || n > n_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const unsigned char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Appends fields to a growing byte buffer.
class ByteWriter
{
  public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v)
    {
        Grow(2, [&](unsigned char* p) { StoreU16(p, v); });
    }
    void I16(std::int16_t v)
    {
        Grow(2, [&](unsigned char* p) { StoreI16(p, v); });
    }
    void U32(std::uint32_t v)
    {
        Grow(4, [&](unsigned char* p) { StoreU32(p, v); });
    }
    void I32(std::int32_t v)
    {
        Grow(4, [&](unsigned char* p) { StoreI32(p, v); });
    }
    void F32(float v)
    {
        Grow(4, [&](unsigned char* p) { StoreF32(p, v); });
    }
    void U64(std::uint64_t v)
    {
        Grow(8, [&](unsigned char* p) { StoreU64(p, v); });
    }
    void F64(double v)
    {
        Grow(8, [&](unsigned char* p) { StoreF64(p, v); });
    }
    void Bytes(const unsigned char* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    // Text in a field of `width` bytes, cut to the width and padded with `pad`.
    void Text(std::string_view text, std::size_t width, char pad)
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes_.push_back(static_cast<unsigned char>(i < text.size() ? text[i] : pad));
    }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Reserve(std::size_t n) { bytes_.reserve(n); }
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
