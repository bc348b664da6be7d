// The picture writers: each format's signature and header, pixels read back (PCX and the
// metafile's bitmap decoded here from the formats' descriptions), and files created or
// replaced whole, never through a link, with nothing left behind on failure.
#include "platform/ui/image_writers.h"

#include "platform/os/byte_io.h"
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

// PCX: a 128-byte header, then per row one run-length coded line for each plane.
QImage DecodePcx(const std::string& file)
{
    qvos::ByteReader r(file.data(), file.size());
    r.Skip(4);
    const int xmin = r.U16(), ymin = r.U16(), xmax = r.U16(), ymax = r.U16();
    r.Skip(65 - 12);
    const int planes = r.U8();
    const int bytesPerLine = r.U16();
    r.Skip(128 - 68);
    const int w = xmax - xmin + 1, h = ymax - ymin + 1;
    if (!r.ok() || planes != 3 || w <= 0 || h <= 0 || bytesPerLine < w)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        std::vector<int> rgb[3] = {std::vector<int>(static_cast<std::size_t>(w)),
                                   std::vector<int>(static_cast<std::size_t>(w)),
                                   std::vector<int>(static_cast<std::size_t>(w))};
        for (int plane = 0; plane < planes; ++plane) {
            int i = 0;
            while (i < bytesPerLine) {
                const int c = r.U8();
                const int n = (c & 0xC0) == 0xC0 ? (c & 0x3F) : 1;
                const int v = (c & 0xC0) == 0xC0 ? r.U8() : c;
                if (!r.ok() || n == 0 || i + n > bytesPerLine) // runs stay inside a plane line
                    return {};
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
    return r.remaining() == 0 ? img : QImage();
}

// Rows of blue, green, red bytes from the bottom up, each row padded to `align` bytes.
QImage DecodeBottomUpBgr(const unsigned char* bits, std::size_t size, int w, int h, int align)
{
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + align - 1) / align * align;
    if (stride * static_cast<std::size_t>(h) > size)
        return {};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = bits + stride * static_cast<std::size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return img;
}

QImage DecodeTga(const std::string& file)
{
    if (file.size() < 18)
        return {};
    const unsigned char* p = Bytes(file);
    return DecodeBottomUpBgr(p + 18, file.size() - 18, qvos::LoadU16(p + 12), qvos::LoadU16(p + 14),
                             1);
}

// The metafile's bitmap: the record after the header must stretch a 24-bit bitmap.
QImage DecodeEmfBitmap(const std::string& file)
{
    const unsigned char* p = Bytes(file);
    if (file.size() < 8)
        return {};
    const std::size_t at = qvos::LoadU32(p + 4);
    if (at + 120 > file.size() || qvos::LoadU32(p + at) != 81)
        return {};
    const unsigned char* rec = p + at;
    const std::size_t recSize = qvos::LoadU32(rec + 4);
    const std::size_t offBmi = qvos::LoadU32(rec + 48), offBits = qvos::LoadU32(rec + 56);
    const std::size_t cbBits = qvos::LoadU32(rec + 60);
    if (at + recSize > file.size() || offBmi + 40 > recSize || offBits + cbBits > recSize)
        return {};
    const unsigned char* bmi = rec + offBmi;
    if (qvos::LoadU16(bmi + 14) != 24 || qvos::LoadU32(bmi + 16) != 0)
        return {};
    return DecodeBottomUpBgr(rec + offBits, cbBits, qvos::LoadI32(bmi + 4), qvos::LoadI32(bmi + 8),
                             4);
}

QImage ReadBack(ImageFormat f, const std::string& path)
{
    const std::string file = qvtest::ReadFile(path);
    switch (f) {
    case ImageFormat::Pcx:
        return DecodePcx(file);
    case ImageFormat::Tga:
        return DecodeTga(file);
    case ImageFormat::Emf:
        return DecodeEmfBitmap(file);
    case ImageFormat::Bmp:
        return QImage(QString::fromStdString(path), "BMP");
    case ImageFormat::Jpeg:
        return QImage(QString::fromStdString(path), "JPEG");
    case ImageFormat::Tiff:
        return QImage(QString::fromStdString(path), "TIFF");
    case ImageFormat::Png:
        return QImage(QString::fromStdString(path), "PNG");
    }
    return {};
}

// The largest difference of one colour channel between the two pictures; -1 for other sizes.
int MaxChannelError(const QImage& a, const QImage& b)
{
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
