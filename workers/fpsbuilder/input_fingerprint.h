// A content fingerprint of the inputs of a computation: the values are fed in a fixed order,
// each in its little-endian bytes (a float by its bit pattern, so -0 and 0 differ and a NaN
// counts as itself), through 64-bit FNV-1a. Meant to notice a changed input, not to resist
// one made to collide.
#pragma once

#include <cstdint>
#include <string_view>

class TCFingerprint
{
  public:
    void Add(std::int64_t v);
    void Add(double v);
    void Add(float v);
    void Add(std::string_view text); // its length, then its bytes
    // A missing value (a null field): one byte no number starts with.
    void AddNull();
    std::uint64_t Value() const { return hash_; }

  private:
    void Bytes(const unsigned char* p, std::size_t n);

    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};
