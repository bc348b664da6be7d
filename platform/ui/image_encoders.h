// The bytes of the picture formats the layer writes itself (PCX, TGA, EMF, and JPEG, whose Qt
// writer halves the colour resolution even at the best quality), laid out field by field from
// the formats' public descriptions. The picture is taken as opaque 24-bit colour.
#pragma once

#include "platform/os/byte_io.h"

#include <QImage>

#include <string>

namespace qvui
{

// Each appends the whole file to `out`; false (with the reason in *error) when the picture is
// empty or too large for the format's fields, and then `out` must be discarded.
bool EncodePcx(const QImage& image, qvos::ByteWriter& out, std::string* error);
bool EncodeTga(const QImage& image, qvos::ByteWriter& out, std::string* error);
bool EncodeEmf(const QImage& image, qvos::ByteWriter& out, std::string* error);
// The widest and highest picture a JPEG reader opens.
constexpr int kJpegLargestSide = 65500;
// Baseline JPEG (JFIF) at a quality of 1 to 100, every colour component at full resolution;
// a side beyond kJpegLargestSide is refused.
bool EncodeJpeg(const QImage& image, int quality, qvos::ByteWriter& out, std::string* error);

// The pixels of a metafile: a reference device of 1920 x 1440 pixels at 96 per inch, on which
// one picture pixel is one device pixel.
constexpr int kEmfDeviceWidthPx = 1920;
constexpr int kEmfDeviceHeightPx = 1440;
constexpr int kEmfDeviceDpi = 96;

} // namespace qvui
