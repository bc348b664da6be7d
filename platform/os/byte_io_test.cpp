/*
 * Checks the little-endian byte writer and reader and the free Load and Store helpers. Each field
 * type is written, compared with bytes given by hand and read back, and a mixed record must
 * round-trip. Reads past the end must give zero, leave the offset where it was, and keep the
 * reader failed from then on, so one ok() check covers a whole run of fields.
 */
#include "platform/os/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace qvos;

namespace
{

using Bytes = std::vector<unsigned char>;

} // namespace

// Each field against its bytes written out by hand: the writer must give them, the reader must
// take them back, and nothing else may be read after them.
TEST(ByteIo, FieldsHaveTheirLittleEndianBytes)
{
    // One row per field: write fills a fresh writer, bytes is what the writer must then hold, and
    // check reads the same bytes back through a reader given exactly those bytes.
    struct Case {
        const char* what;
        std::function<void(ByteWriter&)> write;
        Bytes bytes;
        std::function<void(ByteReader&)> check;
    } cases[] = {
        {"U8",
         [](ByteWriter& w) { w.U8(0xA5); },
         {0xA5},
         [](ByteReader& r) { EXPECT_EQ(r.U8(), 0xA5); }},
        {"U16",
         [](ByteWriter& w) { w.U16(0xBEEF); },
         {0xEF, 0xBE},
         [](ByteReader& r) { EXPECT_EQ(r.U16(), 0xBEEF); }},
        {"I16 -2",
         [](ByteWriter& w) { w.I16(-2); },
         {0xFE, 0xFF},
         [](ByteReader& r) { EXPECT_EQ(r.I16(), -2); }},
        {"U32",
         [](ByteWriter& w) { w.U32(0x01020304u); },
         {0x04, 0x03, 0x02, 0x01},
         [](ByteReader& r) { EXPECT_EQ(r.U32(), 0x01020304u); }},
        {"I32 min",
         [](ByteWriter& w) { w.I32(std::numeric_limits<std::int32_t>::min()); },
         {0x00, 0x00, 0x00, 0x80},
         [](ByteReader& r) { EXPECT_EQ(r.I32(), std::numeric_limits<std::int32_t>::min()); }},
        {"I32 -1",
         [](ByteWriter& w) { w.I32(-1); },
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](ByteReader& r) { EXPECT_EQ(r.I32(), -1); }},
        // IEEE 754 single 1.5 is 0x3FC00000, -0.0 is 0x80000000.
        {"F32 1.5",
         [](ByteWriter& w) { w.F32(1.5f); },
         {0x00, 0x00, 0xC0, 0x3F},
         [](ByteReader& r) { EXPECT_EQ(r.F32(), 1.5f); }},
        {"F32 -0",
         [](ByteWriter& w) { w.F32(-0.0f); },
         {0x00, 0x00, 0x00, 0x80},
         [](ByteReader& r) { EXPECT_TRUE(std::signbit(r.F32())); }},
        {"U64",
         [](ByteWriter& w) { w.U64(0x1122334455667788ull); },
         {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
         [](ByteReader& r) { EXPECT_EQ(r.U64(), 0x1122334455667788ull); }},
        // IEEE 754 double -2.5 is 0xC004000000000000.
        {"F64 -2.5",
         [](ByteWriter& w) { w.F64(-2.5); },
         {0, 0, 0, 0, 0, 0, 0x04, 0xC0},
         [](ByteReader& r) { EXPECT_EQ(r.F64(), -2.5); }},
        {"text padded",
         [](ByteWriter& w) { w.Text("ab", 4, ' '); },
         {'a', 'b', ' ', ' '},
         [](ByteReader& r) { EXPECT_EQ(r.Text(4), "ab"); }},
        {"text cut at NUL",
         [](ByteWriter& w) { w.Text("x", 3, '\0'); },
         {'x', 0, 0},
         [](ByteReader& r) { EXPECT_EQ(r.Text(3), "x"); }},
        {"text cut to width",
         [](ByteWriter& w) { w.Text("abcdef", 3, ' '); },
         {'a', 'b', 'c'},
         [](ByteReader& r) { EXPECT_EQ(r.Text(3), "abc"); }},
    };
    for (const Case& c : cases) {
        // Names the row in any failure reported during this iteration.
        SCOPED_TRACE(c.what);
        ByteWriter w;
        c.write(w);
        // The writer's whole buffer must equal the row's bytes, so an extra or a missing byte
        // fails here.
        EXPECT_EQ(w.bytes(), c.bytes);
        // The reader is built over the expected bytes, not over the writer's buffer, so writing
        // and reading are checked on their own.
        ByteReader r(c.bytes.data(), c.bytes.size());
        c.check(r);
        EXPECT_TRUE(r.ok());
        // After the check the offset must sit at the end: a read that took fewer or more bytes
        // than were written shows up here.
        EXPECT_EQ(r.offset(), c.bytes.size());
        EXPECT_EQ(r.remaining(), 0u);
        // One more byte past the end must give 0 and turn ok() false.
        EXPECT_EQ(r.U8(), 0) << "nothing is left to read";
        EXPECT_FALSE(r.ok());
    }
}

// Store then Load through one 8-byte buffer: each store overwrites the front bytes, and each load
// must return the value just stored, negative and extreme values included.
TEST(ByteIo, LoadAndStoreAgreeWithTheReaderAndWriter)
{
    unsigned char b[8] = {};
    StoreU16(b, 0x1234);
    EXPECT_EQ(LoadU16(b), 0x1234);
    StoreI16(b, -300);
    EXPECT_EQ(LoadI16(b), -300);
    StoreI32(b, -123456789);
    EXPECT_EQ(LoadI32(b), -123456789);
    StoreF32(b, 3.25f);
    EXPECT_EQ(LoadF32(b), 3.25f);
    StoreU64(b, 0xFEDCBA9876543210ull);
    EXPECT_EQ(LoadU64(b), 0xFEDCBA9876543210ull);
    StoreF64(b, 1e-300);
    EXPECT_EQ(LoadF64(b), 1e-300);
}

TEST(ByteIo, ARecordRoundTrips)
{
    // A record of mixed widths with a 4-byte tag padded with NULs and 2 zero bytes of filler, read
    // back in the same order.
    ByteWriter w;
    w.Text("HDR", 4, '\0');
    w.I32(-7);
    w.U16(65535);
    w.Zeros(2);
    w.F32(0.1f);
    w.F64(std::numeric_limits<double>::max());
    w.U64(0);
    w.I16(std::numeric_limits<std::int16_t>::min());
    w.U8(200);
    // 4+4+2+2+4+8+8+2+1 = 35 bytes; ASSERT stops the test here because every read below relies on
    // this exact layout.
    ASSERT_EQ(w.size(), 4u + 4 + 2 + 2 + 4 + 8 + 8 + 2 + 1);

    ByteReader r(w.bytes().data(), w.size());
    EXPECT_EQ(r.Text(4), "HDR");
    EXPECT_EQ(r.I32(), -7);
    EXPECT_EQ(r.U16(), 65535);
    // Skip steps over the two bytes written by Zeros and reports true because they fit.
    EXPECT_TRUE(r.Skip(2));
    EXPECT_EQ(r.F32(), 0.1f);
    EXPECT_EQ(r.F64(), std::numeric_limits<double>::max());
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.I16(), std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(r.U8(), 200);
    EXPECT_TRUE(r.ok());
    // Once all 35 bytes are consumed, rest() must give null.
    EXPECT_EQ(r.rest(), nullptr);
}

// Reads that do not fit report failure, give 0 and stay at the offset; later reads fail too,
// even ones that would fit, so a caller may check ok() once after a run of fields.
TEST(ByteIo, ReadingPastTheEndFails)
{
    // size is the span the reader is given and lead the bytes skipped first; the read then asks
    // for more than size - lead bytes, e.g. "I32 of 3" gives 7 bytes, skips 4, and leaves 3 for a
    // 4-byte read.
    struct Case {
        const char* what;
        std::size_t size; // bytes the reader is given
        std::size_t lead; // bytes skipped before the read
        std::function<bool(ByteReader&)> readGivesZero;
    } cases[] = {
        {"U8 of none", 0, 0, [](ByteReader& r) { return r.U8() == 0; }},
        {"U16 of 1", 1, 0, [](ByteReader& r) { return r.U16() == 0; }},
        {"I16 of 1", 3, 2, [](ByteReader& r) { return r.I16() == 0; }},
        {"U32 of 3", 3, 0, [](ByteReader& r) { return r.U32() == 0; }},
        {"I32 of 3", 7, 4, [](ByteReader& r) { return r.I32() == 0; }},
        {"F32 of 2", 6, 4, [](ByteReader& r) { return r.F32() == 0.0f; }},
        {"U64 of 7", 7, 0, [](ByteReader& r) { return r.U64() == 0; }},
        {"F64 of 4", 12, 8, [](ByteReader& r) { return r.F64() == 0.0; }},
        {"text of 5 in 4", 9, 5, [](ByteReader& r) { return r.Text(5).empty(); }},
        {"skip of 2 in 1", 5, 4, [](ByteReader& r) { return !r.Skip(2); }},
        {"skip of huge", 5, 1, [](ByteReader& r) { return !r.Skip(std::size_t(-1)); }},
    };
    // The "skip of huge" row asks for SIZE_MAX bytes, which would wrap offset plus count; it must
    // still fail and leave the offset at 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes after `size` are there but not the reader's: it must never read them.
        const Bytes buffer(c.size + 8, 0xFF);
        // The reader sees only the first c.size bytes of the 0xFF-filled buffer, so a read that
        // strayed past size would return nonzero bytes instead of 0.
        ByteReader r(buffer.data(), c.size);
        // In every row lead is at most size, so the skip itself must succeed.
        ASSERT_TRUE(r.Skip(c.lead));
        EXPECT_TRUE(c.readGivesZero(r));
        EXPECT_FALSE(r.ok());
        // A failed read consumes nothing: the offset stays at lead and remaining stays size -
        // lead.
        EXPECT_EQ(r.offset(), c.lead);
        EXPECT_EQ(r.remaining(), c.size - c.lead);
    }

    const unsigned char one[2] = {7, 9};
    ByteReader r(one, 2);
    // Two bytes cannot hold a U32, so this read fails; the U8 after it would fit but must still
    // give 0 because the failure sticks.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U8(), 0) << "a failed reader stays failed";
    EXPECT_FALSE(r.ok());
    // A null buffer with a nonzero size is treated as empty: remaining() is 0 and the first read
    // fails.
    ByteReader none(nullptr, 10);
    EXPECT_EQ(none.remaining(), 0u);
    EXPECT_EQ(none.U8(), 0);
    EXPECT_FALSE(none.ok());
}
