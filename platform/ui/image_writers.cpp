/*
 * Turns a picture into a file in one of seven formats. BMP, TIFF and PNG are encoded by Qt's image
 * writers into an in-memory buffer, while PCX, TGA, EMF and JPEG are encoded by the layer's own
 * encoders into a ByteWriter. Either way the whole file exists in memory before
 * detail::ReplaceFile stores it through an AtomicFile, so an encoding failure returns before any
 * file is touched. WriteImageFile sends an exporter index to the matching writer, and
 * ImageFormatName maps the same index to its name.
 */
#include "platform/ui/image_writers.h"

#include "platform/os/atomic_file.h"
#include "platform/os/byte_io.h"
#include "platform/ui/detail/file_replace.h"
#include "platform/ui/image_encoders.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <array>

namespace qvui
{

namespace detail
{

bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* error)
{
    // An empty path is refused with its own message before any AtomicFile is opened.
    if (path.empty()) {
        if (error)
            *error = "no file name was given";
        return false;
    }
    qvos::AtomicFile file;
    qvos::AtomicFileOptions options;
    // With kReplace, a link at the path is itself replaced; the tests check that its target keeps
    // its old content.
    options.links = qvos::LinkPolicy::kReplace;
    // The calls short-circuit, so a failed Open skips Write and Commit, and every failing step
    // reports its reason through file.Error().
    if (file.Open(path, options) && file.Write(data, size) && file.Commit())
        return true;
    if (error)
        *error = file.Error();
    return false;
}

} // namespace detail

namespace
{

// Ordered like ImageFormat, so an enum value indexes its own name: Pcx, which is 4, gives "PCX".
constexpr std::array<const char*, kImageFormatCount> kNames = {"BMP", "JPEG", "EMF", "TIFF",
                                                               "PCX", "PNG",  "TGA"};

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// The formats Qt's image writers produce: encoded in memory, then stored like the others.
bool WriteWithQt(const QImage& image, const std::string& path, const char* qtFormat,
                 const char* name, std::string* error, int compression = -1)
{
    // An empty picture is refused before any encoding, so no file is written for it.
    if (image.isNull())
        return Fail(error, "the picture is empty");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    // A negative value, the default, leaves Qt's own setting for the format; only WriteTiff passes
    // one.
    if (compression >= 0)
        writer.setCompression(compression);
    // Opaque 24-bit colour, as every other format stores it.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return Fail(error, std::string("cannot encode the picture as ") + name + ": " +
                               writer.errorString().toStdString());
    return detail::ReplaceFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                               error);
}

using Encoder = bool (*)(const QImage&, qvos::ByteWriter&, std::string*);

bool WriteEncoded(const QImage& image, const std::string& path, Encoder encode, std::string* error)
{
    qvos::ByteWriter out;
    // The encoder has already filled *error, and returning here, before ReplaceFile, leaves the
    // path untouched.
    if (!encode(image, out, error))
        return false;
    return detail::ReplaceFile(path, out.bytes().data(), out.size(), error);
}

} // namespace

std::string ImageFormatName(int format)
{
    // Only 0 to 6 name a format; 7 or -1 yields an empty string.
    return format >= 0 && format < kImageFormatCount ? kNames[static_cast<std::size_t>(format)]
                                                     : "";
}

bool WriteBmp(const QImage& image, const std::string& path, std::string* error)
{
    return WriteWithQt(image, path, "bmp", "BMP", error);
}

bool WriteJpeg(const QImage& image, const std::string& path, std::string* error)
{
    constexpr int kBestQuality = 100;
    qvos::ByteWriter out;
    // Not routed through WriteEncoded, because EncodeJpeg takes a quality that the Encoder
    // signature has no room for.
    if (!EncodeJpeg(image, kBestQuality, out, error))
        return false;
    return detail::ReplaceFile(path, out.bytes().data(), out.size(), error);
}

bool WriteEmf(const QImage& image, const std::string& path, std::string* error)
{
    return WriteEncoded(image, path, EncodeEmf, error);
}

bool WriteTiff(const QImage& image, const std::string& path, std::string* error)
{
    // Qt's compression 0 writes the strips as they are (compression tag 1).
    return WriteWithQt(image, path, "tiff", "TIFF", error, 0);
}

bool WritePcx(const QImage& image, const std::string& path, std::string* error)
{
    return WriteEncoded(image, path, EncodePcx, error);
}

bool WritePng(const QImage& image, const std::string& path, std::string* error)
{
    return WriteWithQt(image, path, "png", "PNG", error);
}

bool WriteTga(const QImage& image, const std::string& path, std::string* error)
{
    return WriteEncoded(image, path, EncodeTga, error);
}

bool WriteImageFile(const QImage& image, const std::string& path, int format, std::string* error)
{
    // The cases compare against the exporter's integer index; any other value, such as -1 or
    // kImageFormatCount, reaches the default and is reported with its number.
    switch (format) {
    case static_cast<int>(ImageFormat::Bmp):
        return WriteBmp(image, path, error);
    case static_cast<int>(ImageFormat::Jpeg):
        return WriteJpeg(image, path, error);
    case static_cast<int>(ImageFormat::Emf):
        return WriteEmf(image, path, error);
    case static_cast<int>(ImageFormat::Tiff):
        return WriteTiff(image, path, error);
    case static_cast<int>(ImageFormat::Pcx):
        return WritePcx(image, path, error);
    case static_cast<int>(ImageFormat::Png):
        return WritePng(image, path, error);
    case static_cast<int>(ImageFormat::Tga):
        return WriteTga(image, path, error);
    default:
        return Fail(error, "unknown picture format " + std::to_string(format));
    }
}

} // namespace qvui
