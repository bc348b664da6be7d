// Pictures read back from the files of the layer's writers, for the tests and the fuzz targets:
// PCX, TGA and the metafile's bitmap decoded from the formats' descriptions, the other formats
// by Qt's readers.
#pragma once

#include "platform/os/byte_io.h"
#include "platform/ui/image_writers.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvuitest
{

// PCX: a 128-byte header, then per row one run-length coded line for each plane.
inline QImage DecodePcx(const std::string& file)
{
    // The header is read by offset. Four bytes are skipped, the window corners fill bytes 4 to 11,
    // the plane count sits at byte 65 and the bytes per plane line at 66 and 67, and the rest up
    // to 128 is skipped. For example, xmin 0 and xmax 9 give w 10.
    qvos::ByteReader r(file.data(), file.size());
    r.Skip(4);
    const int xmin = r.U16(), ymin = r.U16(), xmax = r.U16(), ymax = r.U16();
    r.Skip(65 - 12);
    const int planes = r.U8();
    const int bytesPerLine = r.U16();
    r.Skip(128 - 68);
    const int w = xmax - xmin + 1, h = ymax - ymin + 1;
    // Only three-plane pictures are taken, one plane each for red, green and blue. A plane line
    // shorter than the width could not fill a row. Any failure gives a null QImage.
    if (!r.ok() || planes != 3 || w <= 0 || h <= 0 || bytesPerLine < w)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // A row's three planes are gathered first, since a pixel needs one byte from every plane
        // before it can be set.
        std::vector<int> rgb[3] = {std::vector<int>(static_cast<std::size_t>(w)),
                                   std::vector<int>(static_cast<std::size_t>(w)),
                                   std::vector<int>(static_cast<std::size_t>(w))};
        for (int plane = 0; plane < planes; ++plane) {
            int i = 0;
            while (i < bytesPerLine) {
                const int c = r.U8();
                // A byte with both top bits set is a run whose low six bits count copies of the
                // next byte, so 0xC3 0x7F gives three bytes of 0x7F. Any other byte stands for
                // itself once.
                const int n = (c & 0xC0) == 0xC0 ? (c & 0x3F) : 1;
                const int v = (c & 0xC0) == 0xC0 ? r.U8() : c;
                // A zero count would leave i unchanged and the loop would never end.
                if (!r.ok() || n == 0 || i + n > bytesPerLine) // runs stay inside a plane line
                    return {};
                // Bytes past the width, which pad the line up to bytesPerLine, are decoded but
                // dropped.
                for (int k = 0; k < n; ++k, ++i)
                    if (i < w)
                        rgb[plane][static_cast<std::size_t>(i)] = v;
            }
        }
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb(rgb[0][static_cast<std::size_t>(x)],
                              rgb[1][static_cast<std::size_t>(x)],
                              rgb[2][static_cast<std::size_t>(x)]));
    }
    // The file must end exactly after the last row; trailing bytes make the result null.
    return r.remaining() == 0 ? img : QImage();
}

// Rows of blue, green, red bytes from the bottom up, each row padded to `align` bytes.
inline QImage DecodeBottomUpBgr(const unsigned char* bits, std::size_t size, int w, int h,
                                int align)
{
    // Each row is rounded up to a multiple of align: w 5 at align 4 needs 15 bytes and takes 16.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + align - 1) / align * align;
    if (stride * static_cast<std::size_t>(h) > size)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // The first stored row is the picture's bottom, so picture row y comes from stored row h -
        // 1 - y.
        const unsigned char* row = bits + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return img;
}

inline QImage DecodeTga(const std::string& file)
{
    // An 18-byte header comes before the pixels. Width and height are read at offsets 12 and 14,
    // and the rows are unpadded, hence align 1.
    if (file.size() < 18)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    return DecodeBottomUpBgr(p + 18, file.size() - 18, qvos::LoadU16(p + 12), qvos::LoadU16(p + 14),
                             1);
}

// The metafile's bitmap: the record after the header must stretch a 24-bit bitmap.
inline QImage DecodeEmfBitmap(const std::string& file)
{
    const auto* p = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 8)
        return {};
    // The header's own size, stored at offset 4, places the next record. That record's type must
    // be 81, and enough bytes must follow for the fixed offsets read below.
    const std::size_t at = qvos::LoadU32(p + 4);
    if (at + 120 > file.size() || qvos::LoadU32(p + at) != 81)
        return {};
    const unsigned char* rec = p + at;
    const std::size_t recSize = qvos::LoadU32(rec + 4);
    const std::size_t offBmi = qvos::LoadU32(rec + 48), offBits = qvos::LoadU32(rec + 56);
    const std::size_t cbBits = qvos::LoadU32(rec + 60);
    // The bitmap header and the bits must both lie inside the record, and the record must lie
    // inside the file.
    if (at + recSize > file.size() || offBmi + 40 > recSize || offBits + cbBits > recSize)
        return {};
    const unsigned char* bmi = rec + offBmi;
    // Only 24 bits per pixel with a zero compression word is taken. Width and height come from
    // offsets 4 and 8 of the bitmap header, and rows are padded to 4 bytes.
    if (qvos::LoadU16(bmi + 14) != 24 || qvos::LoadU32(bmi + 16) != 0)
        return {};
    return DecodeBottomUpBgr(rec + offBits, cbBits, qvos::LoadI32(bmi + 4), qvos::LoadI32(bmi + 8),
                             4);
}

inline QImage ReadBack(qvui::ImageFormat f, const std::string& path)
{
    // The whole file is read into memory; a missing file gives an empty string, which the TGA and
    // EMF decoders refuse by their size checks. The remaining formats are loaded by Qt from the
    // path and come back null on failure.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    switch (f) {
    case qvui::ImageFormat::Pcx:
        return DecodePcx(file);
    case qvui::ImageFormat::Tga:
        return DecodeTga(file);
    case qvui::ImageFormat::Emf:
        return DecodeEmfBitmap(file);
    case qvui::ImageFormat::Bmp:
        return QImage(QString::fromStdString(path), "BMP");
    case qvui::ImageFormat::Jpeg:
        return QImage(QString::fromStdString(path), "JPEG");
    case qvui::ImageFormat::Tiff:
        return QImage(QString::fromStdString(path), "TIFF");
    case qvui::ImageFormat::Png:
        return QImage(QString::fromStdString(path), "PNG");
    }
    return {};
}

// The largest difference of one colour channel between the two pictures; -1 for other sizes.
inline int MaxChannelError(const QImage& a, const QImage& b)
{
    // Alpha is not compared, and identical pictures give 0.
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace qvuitest
