// The graphic exporter's seven picture writers, each file read back (PCX, TGA and the
// metafile's bitmap by the tests' decoders, the others by Qt's readers): a writer that takes a
// picture writes a file that reads back as that picture (JPEG within its rounding), and one
// that refuses it says why and leaves no file.
// Input: one byte of options (16 asks for a picture near 65,500 pixels wide, written only in
// the formats whose sides have 16-bit fields), the width and height (1 to 64), then the
// pixels' red, green and blue bytes, repeated as needed.
#include "platform/ui/image_writers.h"
#include "platform/ui/testing/picture_reader.h"
#include "tests/fuzz/fuzz_support.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

using qvfuzz::Broken;

namespace
{
// What JPEG at its best quality may change in a colour channel.
constexpr int kJpegChannelError = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool wide = data[0] == 16;
    const int w = wide ? 65490 + data[1] % 20 : 1 + data[1] % 64;
    const int h = wide ? 1 : 1 + data[2] % 64;
    const std::uint8_t* pixels = data + 3;
    const std::size_t count = size - 3;
    QImage img(w, h, QImage::Format_RGB32);
    std::size_t at = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int c[3] = {0, 0, 0};
            for (int& v : c)
                v = count == 0 ? 0 : pixels[at++ % count];
            img.setPixel(x, y, qRgb(c[0], c[1], c[2]));
        }

    const std::string dir = qvfuzz::FreshDir("pictures");
    for (int f = 0; f < qvui::kImageFormatCount; ++f) {
        const auto format = static_cast<qvui::ImageFormat>(f);
        if (wide && format != qvui::ImageFormat::Jpeg && format != qvui::ImageFormat::Pcx &&
            format != qvui::ImageFormat::Tga)
            continue;
        const std::string name = qvui::ImageFormatName(f);
        const std::string path = dir + "/picture." + name;
        std::string error;
        if (!qvui::WriteImageFile(img, path, f, &error)) {
            if (error.empty())
                Broken(name + " refused a picture without a reason");
            std::error_code ec;
            if (std::filesystem::exists(path, ec))
                Broken(name + " refused a picture and left a file");
            continue;
        }
        const QImage back = qvuitest::ReadBack(format, path);
        if (back.isNull())
            Broken(name + " wrote a " + std::to_string(w) + " x " + std::to_string(h) +
                   " picture that does not read back");
        const int worst = qvuitest::MaxChannelError(back, img);
        if (worst < 0 || worst > (format == qvui::ImageFormat::Jpeg ? kJpegChannelError : 0))
            Broken(name + " wrote a picture that reads back as another (error " +
                   std::to_string(worst) + ")");
    }
    return 0;
}
