#include "platform/ui/image_encoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qvui
{

namespace
{

constexpr std::uint32_t kU16Max = 0xFFFF;

// Rows of R, G, B bytes, whatever the picture's own format.
QImage Rgb888(const QImage& image)
{
    return image.format() == QImage::Format_RGB888 ? image
                                                   : image.convertToFormat(QImage::Format_RGB888);
}

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool CheckNotEmpty(const QImage& image, std::string* error)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return Fail(error, "the picture is empty");
    return true;
}

std::string SizeText(const QImage& image)
{
    return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

// Pixels per inch as a 16-bit field: the picture's own resolution, else the screen's 96.
std::uint16_t DotsPerInch(int dotsPerMeter)
{
    const long dpi = std::lround(dotsPerMeter * 0.0254);
    return dpi >= 1 && dpi <= static_cast<long>(kU16Max) ? static_cast<std::uint16_t>(dpi) : 96;
}

// Appends one plane line in PCX run-length coding: a run of 2 to 63 equal bytes, or a single
// byte with both top bits set, becomes a count byte (0xC0 | n) and the value.
void AppendPcxRuns(const std::vector<unsigned char>& line, qvos::ByteWriter& out)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const unsigned char v = line[i];
        std::size_t run = 1;
        while (i + run < line.size() && line[i + run] == v && run < 63)
            ++run;
        if (run > 1 || (v & 0xC0) == 0xC0)
            out.U8(static_cast<std::uint8_t>(0xC0 | run));
        out.U8(v);
        i += run;
    }
}

// Rows of a 24-bit device-independent bitmap: blue, green, red, each row padded to 4 bytes,
// the bottom row first.
void AppendDibRows(const QImage& rgb, std::size_t stride, qvos::ByteWriter& out)
{
    const int w = rgb.width();
    const std::size_t pad = stride - static_cast<std::size_t>(w) * 3;
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            out.U8(row[3 * x + 2]);
            out.U8(row[3 * x + 1]);
            out.U8(row[3 * x]);
        }
        out.Zeros(pad);
    }
}

void Rect(qvos::ByteWriter& out, std::int32_t left, std::int32_t top, std::int32_t right,
          std::int32_t bottom)
{
    out.I32(left);
    out.I32(top);
    out.I32(right);
    out.I32(bottom);
}

} // namespace

bool EncodePcx(const QImage& image, qvos::ByteWriter& out, std::string* error)
{
    if (!CheckNotEmpty(image, error))
        return false;
    const std::uint32_t w = static_cast<std::uint32_t>(image.width());
    const std::uint32_t h = static_cast<std::uint32_t>(image.height());
    // Each plane line holds an even number of bytes.
    const std::uint32_t bytesPerLine = w + (w & 1);
    if (bytesPerLine > kU16Max || h - 1 > kU16Max)
        return Fail(error, "a PCX file cannot hold a picture of " + SizeText(image) + " pixels");
    const QImage rgb = Rgb888(image);

    out.U8(0x0A); // ZSoft
    out.U8(5);    // version 5: 24-bit colour as three planes
    out.U8(1);    // run-length encoding
    out.U8(8);    // bits per pixel and plane
    out.U16(0);   // window: xmin, ymin, xmax, ymax
    out.U16(0);
    out.U16(static_cast<std::uint16_t>(w - 1));
    out.U16(static_cast<std::uint16_t>(h - 1));
    out.U16(DotsPerInch(image.dotsPerMeterX()));
    out.U16(DotsPerInch(image.dotsPerMeterY()));
    out.Zeros(48); // 16-colour palette, unused
    out.U8(0);     // reserved
    out.U8(3);     // planes
    out.U16(static_cast<std::uint16_t>(bytesPerLine));
    out.U16(1); // palette information: colour
    out.U16(0); // screen size
    out.U16(0);
    out.Zeros(54);

    std::vector<unsigned char> line(bytesPerLine, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(static_cast<int>(y));
        for (int plane = 0; plane < 3; ++plane) {
            for (std::uint32_t x = 0; x < w; ++x)
                line[x] = row[3 * x + static_cast<std::uint32_t>(plane)];
            AppendPcxRuns(line, out);
        }
    }
    return true;
}

bool EncodeTga(const QImage& image, qvos::ByteWriter& out, std::string* error)
{
    if (!CheckNotEmpty(image, error))
        return false;
    if (static_cast<std::uint32_t>(image.width()) > kU16Max ||
        static_cast<std::uint32_t>(image.height()) > kU16Max)
        return Fail(error, "a TGA file cannot hold a picture of " + SizeText(image) + " pixels");
    const QImage rgb = Rgb888(image);
    const int w = rgb.width();

    out.U8(0);    // no image id
    out.U8(0);    // no colour map
    out.U8(2);    // uncompressed true colour
    out.Zeros(5); // no colour map: first index, length and entry size all zero
    out.U16(0);   // x and y origin
    out.U16(0);
    out.U16(static_cast<std::uint16_t>(w));
    out.U16(static_cast<std::uint16_t>(rgb.height()));
    out.U8(24); // bits per pixel
    out.U8(0);  // no alpha bits, origin at the bottom left
    out.Reserve(out.size() + static_cast<std::size_t>(w) * 3 * rgb.height() + 26);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            out.U8(row[3 * x + 2]);
            out.U8(row[3 * x + 1]);
            out.U8(row[3 * x]);
        }
    }
    // Version 2 footer: no extension or developer area.
    out.U32(0);
    out.U32(0);
    out.Text("TRUEVISION-XFILE.", 18, '\0');
    return true;
}

bool EncodeEmf(const QImage& image, qvos::ByteWriter& out, std::string* error)
{
    if (!CheckNotEmpty(image, error))
        return false;
    constexpr std::uint32_t kHeaderSize = 108;
    constexpr std::uint32_t kStretchFixed = 80;
    constexpr std::uint32_t kBitmapInfoSize = 40;
    constexpr std::uint32_t kEofSize = 20;
    const std::uint64_t w = static_cast<std::uint64_t>(image.width());
    const std::uint64_t h = static_cast<std::uint64_t>(image.height());
    const std::uint64_t stride = (w * 3 + 3) / 4 * 4;
    const std::uint64_t bits = stride * h;
    const std::uint64_t stretchSize = kStretchFixed + kBitmapInfoSize + bits;
    const std::uint64_t total = kHeaderSize + stretchSize + kEofSize;
    if (total > std::numeric_limits<std::uint32_t>::max())
        return Fail(error, "an EMF file cannot hold a picture of " + SizeText(image) + " pixels");
    const QImage rgb = Rgb888(image);
    const auto iw = static_cast<std::int32_t>(w);
    const auto ih = static_cast<std::int32_t>(h);
    // The frame in hundredths of a millimetre on the reference device, right and bottom
    // inclusive like the bounds.
    const auto hundredthsMm = [](std::int32_t px) {
        return static_cast<std::int32_t>(std::llround(px * 2540.0 / kEmfDeviceDpi));
    };
    out.Reserve(static_cast<std::size_t>(total));

    // Header record.
    out.U32(1);
    out.U32(kHeaderSize);
    Rect(out, 0, 0, iw - 1, ih - 1);                             // bounds, device pixels
    Rect(out, 0, 0, hundredthsMm(iw) - 1, hundredthsMm(ih) - 1); // frame
    out.U32(0x464D4520);                                         // " EMF"
    out.U32(0x00010000);                                         // version
    out.U32(static_cast<std::uint32_t>(total));                  // bytes
    out.U32(3);                                                  // records
    out.U16(1);                                                  // handles (the reserved one)
    out.U16(0);
    out.U32(0); // no description
    out.U32(0);
    out.U32(0); // no palette
    out.I32(kEmfDeviceWidthPx);
    out.I32(kEmfDeviceHeightPx);
    out.I32(kEmfDeviceWidthPx * 254 / (kEmfDeviceDpi * 10)); // millimetres
    out.I32(kEmfDeviceHeightPx * 254 / (kEmfDeviceDpi * 10));
    out.U32(0); // no pixel format
    out.U32(0);
    out.U32(0);                                         // no OpenGL
    out.I32(kEmfDeviceWidthPx * 25400 / kEmfDeviceDpi); // micrometres
    out.I32(kEmfDeviceHeightPx * 25400 / kEmfDeviceDpi);

    // The bitmap stretched over the whole picture.
    out.U32(81); // stretch DIB bits
    out.U32(static_cast<std::uint32_t>(stretchSize));
    Rect(out, 0, 0, iw - 1, ih - 1);
    out.I32(0); // destination x, y
    out.I32(0);
    out.I32(0); // source x, y, width, height
    out.I32(0);
    out.I32(iw);
    out.I32(ih);
    out.U32(kStretchFixed); // bitmap header: offset and size
    out.U32(kBitmapInfoSize);
    out.U32(kStretchFixed + kBitmapInfoSize); // bits: offset and size
    out.U32(static_cast<std::uint32_t>(bits));
    out.U32(0);          // colours are RGB values
    out.U32(0x00CC0020); // copy the source
    out.I32(iw);         // destination width, height
    out.I32(ih);
    // BITMAPINFOHEADER: a positive height keeps the rows bottom-up.
    const std::uint32_t perMetre = static_cast<std::uint32_t>(std::lround(kEmfDeviceDpi / 0.0254));
    out.U32(kBitmapInfoSize);
    out.I32(iw);
    out.I32(ih);
    out.U16(1);  // planes
    out.U16(24); // bits per pixel
    out.U32(0);  // uncompressed
    out.U32(static_cast<std::uint32_t>(bits));
    out.U32(perMetre);
    out.U32(perMetre);
    out.U32(0); // colours used
    out.U32(0); // colours important
    AppendDibRows(rgb, static_cast<std::size_t>(stride), out);

    // End record.
    out.U32(14);
    out.U32(kEofSize);
    out.U32(0);  // palette entries
    out.U32(16); // their offset
    out.U32(kEofSize);
    return true;
}

// ---- JPEG: baseline, colour not subsampled, the standard Huffman tables ----

namespace
{

// The natural (row-major) index of the k-th coefficient in zigzag order.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example quantisation tables of the JPEG standard, in natural order.
constexpr int kLumaQuant[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The standard's typical Huffman tables: code counts by length 1 to 16, then the symbols.
struct HuffmanTable {
    std::uint8_t counts[16];
    std::vector<std::uint8_t> symbols;
};

const HuffmanTable kLumaDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable kChromaDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable kLumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
     0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
     0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
     0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
     0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanTable kChromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
     0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
     0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
     0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
     0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
     0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
     0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
     0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
     0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Code and length of every symbol, assigned in canonical order.
struct HuffmanCodes {
    std::uint16_t code[256] = {};
    std::uint8_t length[256] = {};
    explicit HuffmanCodes(const HuffmanTable& table)
    {
        unsigned next = 0;
        std::size_t k = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < table.counts[len - 1]; ++i, ++k) {
                code[table.symbols[k]] = static_cast<std::uint16_t>(next++);
                length[table.symbols[k]] = static_cast<std::uint8_t>(len);
            }
            next <<= 1;
        }
    }
};

// The entropy-coded bits, most significant first, with a zero byte stuffed after each 0xFF.
class BitSink
{
  public:
    explicit BitSink(qvos::ByteWriter& out) : out_(out) {}
    void Put(std::uint32_t bits, int count)
    {
        acc_ = (acc_ << count) | (bits & ((1u << count) - 1));
        n_ += count;
        while (n_ >= 8) {
            const auto byte = static_cast<std::uint8_t>(acc_ >> (n_ - 8));
            out_.U8(byte);
            if (byte == 0xFF)
                out_.U8(0);
            n_ -= 8;
        }
    }
    // The last byte is filled with one bits.
    void Flush()
    {
        if (n_ > 0)
            Put(0x7F, 8 - n_);
    }

  private:
    qvos::ByteWriter& out_;
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

int BitLength(int v)
{
    int n = 0;
    for (unsigned a = static_cast<unsigned>(v < 0 ? -v : v); a; a >>= 1)
        ++n;
    return n;
}

void PutValue(BitSink& bits, int v, int size)
{
    if (size > 0)
        bits.Put(static_cast<std::uint32_t>(v < 0 ? v - 1 : v), size);
}

void Marker(qvos::ByteWriter& out, std::uint8_t code, std::size_t length)
{
    out.U8(0xFF);
    out.U8(code);
    out.U8(static_cast<std::uint8_t>(length >> 8)); // segment lengths are big-endian
    out.U8(static_cast<std::uint8_t>(length));
}

void U16BigEndian(qvos::ByteWriter& out, int v)
{
    out.U8(static_cast<std::uint8_t>(v >> 8));
    out.U8(static_cast<std::uint8_t>(v));
}

// The quantisation table for a quality of 1 to 100, scaled as the common encoders scale it.
std::array<int, 64> ScaledQuant(const int (&base)[64], int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> q{};
    for (int i = 0; i < 64; ++i)
        q[static_cast<std::size_t>(i)] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return q;
}

void HuffmanSegment(qvos::ByteWriter& out, std::uint8_t classAndId, const HuffmanTable& table)
{
    out.U8(classAndId);
    for (std::uint8_t c : table.counts)
        out.U8(c);
    for (std::uint8_t s : table.symbols)
        out.U8(s);
}

// One component's 8 x 8 block: forward DCT, quantised, coded against the previous DC value.
void EncodeBlock(const float (&block)[64], const std::array<int, 64>& quant, const HuffmanCodes& dc,
                 const HuffmanCodes& ac, int& previousDc, BitSink& bits)
{
    static const auto kCos = [] {
        std::array<std::array<double, 8>, 8> c{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 *
                          std::cos((2 * x + 1) * u * 3.14159265358979323846 / 16.0);
        return c;
    }();
    double rows[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += kCos[u][x] * block[y * 8 + x];
            rows[y * 8 + u] = sum;
        }
    int coef[64];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += kCos[v][y] * rows[y * 8 + u];
            const int i = v * 8 + u;
            const long q = std::lround(sum / quant[static_cast<std::size_t>(i)]);
            coef[i] = static_cast<int>(std::clamp(q, -1023L, 1023L)); // baseline's 10 bits
        }

    const int diff = coef[0] - previousDc;
    previousDc = coef[0];
    const int dcSize = BitLength(diff);
    bits.Put(dc.code[dcSize], dc.length[dcSize]);
    PutValue(bits, diff, dcSize);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = coef[kZigzag[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16)
            bits.Put(ac.code[0xF0], ac.length[0xF0]); // sixteen zeros
        const int size = BitLength(v);
        const int symbol = (run << 4) | size;
        bits.Put(ac.code[symbol], ac.length[symbol]);
        PutValue(bits, v, size);
        run = 0;
    }
    if (run > 0)
        bits.Put(ac.code[0x00], ac.length[0x00]); // end of block
}

} // namespace

bool EncodeJpeg(const QImage& image, int quality, qvos::ByteWriter& out, std::string* error)
{
    if (!CheckNotEmpty(image, error))
        return false;
    // The frame header has 16 bits for each side, but the readers stop at 65,500: a larger
    // picture would be written and never opened again.
    if (image.width() > kJpegLargestSide || image.height() > kJpegLargestSide)
        return Fail(error, "a JPEG file cannot hold a picture of " + SizeText(image) +
                               " pixels: at most " + std::to_string(kJpegLargestSide) +
                               " pixels wide and high");
    quality = std::clamp(quality, 1, 100);
    const QImage rgb = Rgb888(image);
    const int w = rgb.width(), h = rgb.height();
    const std::array<int, 64> lumaQ = ScaledQuant(kLumaQuant, quality);
    const std::array<int, 64> chromaQ = ScaledQuant(kChromaQuant, quality);

    out.U8(0xFF);
    out.U8(0xD8); // start of image
    Marker(out, 0xE0, 16);
    out.Text("JFIF", 5, '\0');
    out.U8(1); // version 1.01
    out.U8(1);
    out.U8(1); // density in pixels per inch
    U16BigEndian(out, DotsPerInch(image.dotsPerMeterX()));
    U16BigEndian(out, DotsPerInch(image.dotsPerMeterY()));
    out.U8(0); // no thumbnail
    out.U8(0);
    Marker(out, 0xDB, 2 + 2 * 65);
    for (int id = 0; id < 2; ++id) {
        out.U8(static_cast<std::uint8_t>(id)); // 8-bit entries, table id
        for (int k = 0; k < 64; ++k)
            out.U8(static_cast<std::uint8_t>((id ? chromaQ : lumaQ)[kZigzag[k]]));
    }
    Marker(out, 0xC0, 17); // baseline frame
    out.U8(8);
    U16BigEndian(out, h);
    U16BigEndian(out, w);
    out.U8(3);
    for (int c = 1; c <= 3; ++c) {
        out.U8(static_cast<std::uint8_t>(c));
        out.U8(0x11); // one sample of each component per pixel
        out.U8(c == 1 ? 0 : 1);
    }
    const HuffmanTable* tables[4] = {&kLumaDc, &kLumaAc, &kChromaDc, &kChromaAc};
    const std::uint8_t ids[4] = {0x00, 0x10, 0x01, 0x11};
    std::size_t dhtLength = 2;
    for (const HuffmanTable* table : tables)
        dhtLength += 17 + table->symbols.size();
    Marker(out, 0xC4, dhtLength);
    for (int i = 0; i < 4; ++i)
        HuffmanSegment(out, ids[i], *tables[i]);
    Marker(out, 0xDA, 12); // one scan of the three components
    out.U8(3);
    for (int c = 1; c <= 3; ++c) {
        out.U8(static_cast<std::uint8_t>(c));
        out.U8(c == 1 ? 0x00 : 0x11);
    }
    out.U8(0); // spectral selection 0 to 63
    out.U8(63);
    out.U8(0);

    static const HuffmanCodes lumaDc(kLumaDc), lumaAc(kLumaAc), chromaDc(kChromaDc),
        chromaAc(kChromaAc);
    BitSink bits(out);
    int previous[3] = {0, 0, 0};
    float blocks[3][64];
    for (int by = 0; by < h; by += 8)
        for (int bx = 0; bx < w; bx += 8) {
            // Blocks past the picture's edge repeat its last row and column.
            for (int y = 0; y < 8; ++y) {
                const uchar* row = rgb.constScanLine(std::min(by + y, h - 1));
                for (int x = 0; x < 8; ++x) {
                    const uchar* p = row + 3 * std::min(bx + x, w - 1);
                    const float r = p[0], g = p[1], b = p[2];
                    blocks[0][y * 8 + x] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
                    blocks[1][y * 8 + x] = -0.168736f * r - 0.331264f * g + 0.5f * b;
                    blocks[2][y * 8 + x] = 0.5f * r - 0.418688f * g - 0.081312f * b;
                }
            }
            EncodeBlock(blocks[0], lumaQ, lumaDc, lumaAc, previous[0], bits);
            EncodeBlock(blocks[1], chromaQ, chromaDc, chromaAc, previous[1], bits);
            EncodeBlock(blocks[2], chromaQ, chromaDc, chromaAc, previous[2], bits);
        }
    bits.Flush();
    out.U8(0xFF);
    out.U8(0xD9); // end of image
    return true;
}

} // namespace qvui
