// The picture writers: each format's signature and header, pixels read back (PCX and the
// metafile's bitmap decoded here from the formats' descriptions), and files created or
// replaced whole, never through a link, with nothing left behind on failure.
#include "platform/ui/image_writers.h"

#include "platform/os/byte_io.h"
#include "platform/ui/testing/picture_reader.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using qvui::ImageFormat;
using qvuitest::MaxChannelError;
using qvuitest::ReadBack;

const QRgb kSix[6] = {qRgb(255, 0, 0),   qRgb(0, 200, 0),   qRgb(20, 40, 250),
                      qRgb(255, 255, 0), qRgb(200, 0, 200), qRgb(10, 10, 10)};

QRgb Noise(int x, int y)
{
    std::uint32_t v = static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u;
    v ^= v >> 13;
    return qRgb(static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                static_cast<int>(v >> 16 & 0xFF));
}

// 3 x 2: the six colours row by row; 37 wide: noise. Other sizes: colours that change in every
// pixel, with a band of 0xC8 red (a byte that PCX must mark as a run) across the first columns.
QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (w == 3 && h == 2)
                img.setPixel(x, y, kSix[y * 3 + x]);
            else if (w == 37)
                img.setPixel(x, y, Noise(x, y));
            else if (x < w / 2)
                img.setPixel(x, y, qRgb(0xC8, 0x10 * (y % 16), 0xFF));
            else
                img.setPixel(x, y,
                             qRgb((x * 37 + y * 11) % 256, (x * 5 + 90) % 256, (y * 53) % 256));
        }
    return img;
}

std::string Path(const std::string& dir, ImageFormat f)
{
    return dir + "/picture." + qvui::ImageFormatName(static_cast<int>(f));
}

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The value of a TIFF tag of type SHORT in the first directory of a little-endian file.
int TiffShortTag(const std::string& file, int tag)
{
    const unsigned char* p = Bytes(file);
    const std::size_t ifd = qvos::LoadU32(p + 4);
    if (ifd + 2 > file.size())
        return -1;
    const int n = qvos::LoadU16(p + ifd);
    for (int i = 0; i < n && ifd + 2 + 12 * (i + 1) <= file.size(); ++i) {
        const unsigned char* e = p + ifd + 2 + 12 * i;
        if (qvos::LoadU16(e) == tag && qvos::LoadU16(e + 2) == 3)
            return qvos::LoadU16(e + 8);
    }
    return -1;
}

// The sampling factors of the three components in the JPEG frame header, "hv hv hv".
std::string JpegSampling(const std::string& file)
{
    const unsigned char* p = Bytes(file);
    for (std::size_t i = 2; i + 4 <= file.size() && p[i] == 0xFF;) {
        const std::size_t length = std::size_t(p[i + 2]) << 8 | p[i + 3];
        if (p[i + 1] == 0xC0 && i + 2 + length <= file.size() && p[i + 9] == 3) {
            char text[16];
            std::snprintf(text, sizeof text, "%02x %02x %02x", p[i + 11], p[i + 14], p[i + 17]);
            return text;
        }
        i += 2 + length;
    }
    return "no frame";
}

// What the start of each format's file must be.
void ExpectSignature(ImageFormat f, const std::string& file, int w, int h)
{
    SCOPED_TRACE(qvui::ImageFormatName(static_cast<int>(f)));
    ASSERT_GE(file.size(), 48u);
    const unsigned char* p = Bytes(file);
    switch (f) {
    case ImageFormat::Bmp:
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(qvos::LoadU32(p + 2), file.size());
        break;
    case ImageFormat::Jpeg:
        EXPECT_EQ(file.substr(0, 3), "\xFF\xD8\xFF");
        EXPECT_EQ(JpegSampling(file), "11 11 11"); // no colour subsampling
        break;
    case ImageFormat::Tiff:
        EXPECT_EQ(file.substr(0, 4), std::string("II*\0", 4));
        EXPECT_EQ(TiffShortTag(file, 259), 1); // no compression
        EXPECT_EQ(TiffShortTag(file, 277), 3); // three samples a pixel
        break;
    case ImageFormat::Pcx:
        EXPECT_EQ(p[0], 0x0A);
        EXPECT_EQ(p[1], 5);
        EXPECT_EQ(p[2], 1);
        EXPECT_EQ(p[3], 8);
        EXPECT_EQ(qvos::LoadU16(p + 8), w - 1);
        EXPECT_EQ(qvos::LoadU16(p + 10), h - 1);
        EXPECT_EQ(p[65], 3);
        EXPECT_EQ(qvos::LoadU16(p + 66), w + w % 2); // an even number of bytes per plane line
        break;
    case ImageFormat::Tga:
        EXPECT_EQ(p[2], 2);
        EXPECT_EQ(qvos::LoadU16(p + 12), w);
        EXPECT_EQ(qvos::LoadU16(p + 14), h);
        EXPECT_EQ(p[16], 24);
        EXPECT_EQ(p[17], 0); // bottom-left origin
        EXPECT_EQ(file.size(), 18u + 3u * w * h + 26u);
        EXPECT_EQ(file.substr(file.size() - 18), std::string("TRUEVISION-XFILE.\0", 18));
        break;
    case ImageFormat::Emf:
        EXPECT_EQ(qvos::LoadU32(p), 1u);
        EXPECT_EQ(file.substr(40, 4), " EMF");
        break;
    case ImageFormat::Png:
        EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1A\n");
        break;
    }
}

const ImageFormat kAll[] = {ImageFormat::Bmp,  ImageFormat::Jpeg, ImageFormat::Emf,
                            ImageFormat::Tiff, ImageFormat::Pcx,  ImageFormat::Png,
                            ImageFormat::Tga};

class ImageWriters : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        dir_ = qvtest::MakeTempDir("img");
    }
    std::string dir_;
};

TEST_F(ImageWriters, EachFormatStartsWithItsSignature)
{
    const QImage img = Picture(3, 2);
    for (ImageFormat f : kAll) {
        const std::string path = Path(dir_, f);
        std::string error;
        ASSERT_TRUE(qvui::WriteImageFile(img, path, static_cast<int>(f), &error))
            << qvui::ImageFormatName(static_cast<int>(f)) << ": " << error;
        ExpectSignature(f, qvtest::ReadFile(path), 3, 2);
    }
}

TEST_F(ImageWriters, PixelsReadBackUnchanged)
{
    // 1 x 1 is the smallest picture (a JPEG block of edge copies, a PCX line padded to two
    // bytes); 5 x 3 has odd rows in every format; 150 x 2 has runs longer than one PCX count;
    // 37 x 21 is noise, which spends every kind of JPEG code.
    const QSize sizes[] = {{1, 1}, {3, 2}, {5, 3}, {150, 2}, {37, 21}};
    for (const QSize s : sizes) {
        const QImage img = Picture(s.width(), s.height());
        for (ImageFormat f : kAll) {
            SCOPED_TRACE(qvui::ImageFormatName(static_cast<int>(f)) + " " +
                         std::to_string(s.width()) + " x " + std::to_string(s.height()));
            const std::string path = Path(dir_, f);
            ASSERT_TRUE(qvui::WriteImageFile(img, path, static_cast<int>(f)));
            const QImage back = ReadBack(f, path);
            ASSERT_EQ(back.size(), img.size());
            // JPEG rounds even at quality 100; every other format keeps each pixel.
            EXPECT_LE(MaxChannelError(back, img), f == ImageFormat::Jpeg ? 4 : 0);
        }
    }
}

TEST_F(ImageWriters, QtReadsTheTargaAsWritten)
{
    if (!QImageReader::supportedImageFormats().contains("tga"))
        GTEST_SKIP() << "Qt has no TGA reader here";
    const QImage img = Picture(5, 3);
    const std::string path = Path(dir_, ImageFormat::Tga);
    ASSERT_TRUE(qvui::WriteTga(img, path));
    EXPECT_EQ(MaxChannelError(QImage(QString::fromStdString(path), "TGA"), img), 0);
}

TEST_F(ImageWriters, MetafileRecordsDescribeThePicture)
{
    const QImage img = Picture(5, 3);
    const std::string path = Path(dir_, ImageFormat::Emf);
    ASSERT_TRUE(qvui::WriteEmf(img, path));
    const std::string file = qvtest::ReadFile(path);
    const unsigned char* p = Bytes(file);
    ASSERT_GE(file.size(), 108u + 120u + 20u);
    EXPECT_EQ(qvos::LoadU32(p + 48), file.size()); // bytes
    EXPECT_EQ(qvos::LoadU32(p + 52), 3u);          // records
    // Bounds in device pixels and the frame in hundredths of a millimetre at 96 per inch.
    const std::int32_t bounds[4] = {0, 0, 4, 2};
    const std::int32_t frame[4] = {0, 0, 132 - 1, 79 - 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(qvos::LoadI32(p + 8 + 4 * i), bounds[i]) << i;
        EXPECT_EQ(qvos::LoadI32(p + 24 + 4 * i), frame[i]) << i;
    }
    // The stretch record covers the picture; the last record is the end record.
    const unsigned char* rec = p + qvos::LoadU32(p + 4);
    EXPECT_EQ(qvos::LoadI32(rec + 72), 5);
    EXPECT_EQ(qvos::LoadI32(rec + 76), 3);
    EXPECT_EQ(qvos::LoadU32(rec + 68), 0x00CC0020u);
    const unsigned char* eof = p + file.size() - 20;
    EXPECT_EQ(qvos::LoadU32(eof), 14u);
    EXPECT_EQ(qvos::LoadU32(eof + 16), 20u);
    EXPECT_EQ(rec + qvos::LoadU32(rec + 4), eof);
}

TEST_F(ImageWriters, FailuresLeaveNoFile)
{
    const QImage img = Picture(3, 2);
    const std::string folder = dir_ + "/a-folder";
    fs::create_directory(folder);
    struct Case {
        const char* what;
        std::string path;
        QImage picture;
        int format;
    };
    std::vector<Case> cases;
    for (ImageFormat f : kAll) {
        const int i = static_cast<int>(f);
        cases.push_back({"missing folder", dir_ + "/no-such-folder/p.img", img, i});
        cases.push_back({"path is a folder", folder, img, i});
        cases.push_back({"empty picture", dir_ + "/empty.img", QImage(), i});
        cases.push_back({"no file name", "", img, i});
    }
    cases.push_back({"unknown format", dir_ + "/unknown.img", img, -1});
    cases.push_back({"unknown format", dir_ + "/unknown.img", img, qvui::kImageFormatCount});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + qvui::ImageFormatName(c.format));
        std::string error;
        EXPECT_FALSE(qvui::WriteImageFile(c.picture, c.path, c.format, &error));
        EXPECT_FALSE(error.empty());
    }
    // Nothing but the folder, which stays empty: no picture and no temporary file.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        left.push_back(e.path().string());
    EXPECT_EQ(left, std::vector<std::string>{folder});
}

// A JPEG reader opens no side beyond 65,500 pixels: such a picture is refused before anything
// is written, with the limit in the message; the widest that is taken opens again.
TEST_F(ImageWriters, JpegRefusesSidesItsReadersCannotOpen)
{
    const struct {
        int w, h;
        bool taken;
    } cases[] = {{65500, 1, true}, {65501, 1, false}, {1, 65501, false}, {65535, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 30));
        const std::string path = dir_ + "/wide.jpg";
        std::string error;
        EXPECT_EQ(qvui::WriteJpeg(img, path, &error), c.taken) << error;
        if (c.taken) {
            EXPECT_EQ(ReadBack(ImageFormat::Jpeg, path).size(), img.size());
            fs::remove(path);
        } else {
            EXPECT_NE(error.find("at most 65500 pixels"), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST_F(ImageWriters, ReplaceTheFileAndALinkInItsPlace)
{
    const QImage img = Picture(3, 2);
    for (ImageFormat f : kAll) {
        SCOPED_TRACE(qvui::ImageFormatName(static_cast<int>(f)));
        const std::string victim = dir_ + "/victim.txt";
        const std::string path = Path(dir_, f);
        qvtest::WriteFile(victim, "keep me");
        fs::remove(path);
        fs::create_symlink(victim, path);
        ASSERT_TRUE(qvui::WriteImageFile(img, path, static_cast<int>(f)));
        EXPECT_EQ(qvtest::ReadFile(victim), "keep me");
        EXPECT_FALSE(fs::is_symlink(path));
        ExpectSignature(f, qvtest::ReadFile(path), 3, 2);

        // An existing file is replaced whole by the new picture.
        qvtest::WriteFile(path, std::string(100000, 'x'));
        ASSERT_TRUE(qvui::WriteImageFile(img, path, static_cast<int>(f)));
        EXPECT_LT(fs::file_size(path), 100000u);
        ExpectSignature(f, qvtest::ReadFile(path), 3, 2);
    }
}

TEST_F(ImageWriters, FormatNamesFollowTheExportersList)
{
    const char* names[] = {"BMP", "JPEG", "EMF", "TIFF", "PCX", "PNG", "TGA"};
    for (int i = 0; i < qvui::kImageFormatCount; ++i)
        EXPECT_EQ(qvui::ImageFormatName(i), names[i]);
    EXPECT_EQ(qvui::ImageFormatName(7), "");
    EXPECT_EQ(qvui::ImageFormatName(-1), "");
}

TEST_F(ImageWriters, TooLargeForTheFormatsFieldsIsRefused)
{
    // 70000 pixels do not fit the 16-bit sizes of PCX, TGA and the JPEG frame.
    const QImage wide(70000, 1, QImage::Format_RGB32);
    for (ImageFormat f : {ImageFormat::Pcx, ImageFormat::Tga, ImageFormat::Jpeg}) {
        std::string error;
        EXPECT_FALSE(qvui::WriteImageFile(wide, Path(dir_, f), static_cast<int>(f), &error));
        EXPECT_NE(error.find("70000 x 1"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(Path(dir_, f)));
    }
}

} // namespace
