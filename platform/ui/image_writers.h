// Picture files in the graphic exporter's seven formats. Every writer stores the picture as
// opaque 24-bit colour and creates or replaces its file through a temporary file beside it
// and a rename: a link in the file's place is replaced (its target stays untouched) and a
// failed write leaves no file behind. A false result carries the reason in *error.
#pragma once

#include <QImage>

#include <string>

namespace qvui
{

// The formats by their index in the exporter's format list.
enum class ImageFormat : int { Bmp = 0, Jpeg = 1, Emf = 2, Tiff = 3, Pcx = 4, Png = 5, Tga = 6 };
constexpr int kImageFormatCount = 7;

// "BMP", "JPEG", "EMF", "TIFF", "PCX", "PNG", "TGA"; empty for an index out of range.
std::string ImageFormatName(int format);

// Windows bitmap, 24 bits per pixel.
bool WriteBmp(const QImage& image, const std::string& path, std::string* error = nullptr);
// JPEG at quality 100, the colour at full resolution (not subsampled).
bool WriteJpeg(const QImage& image, const std::string& path, std::string* error = nullptr);
// Enhanced metafile: the header record, one record that stretches a 24-bit bitmap over the
// picture's frame, the end record.
bool WriteEmf(const QImage& image, const std::string& path, std::string* error = nullptr);
// TIFF without compression.
bool WriteTiff(const QImage& image, const std::string& path, std::string* error = nullptr);
// PCX version 5: three 8-bit planes, run-length encoded.
bool WritePcx(const QImage& image, const std::string& path, std::string* error = nullptr);
bool WritePng(const QImage& image, const std::string& path, std::string* error = nullptr);
// Targa type 2: 24 bits, uncompressed, rows from the bottom up.
bool WriteTga(const QImage& image, const std::string& path, std::string* error = nullptr);

// The writer of the format with that index (ImageFormat); an unknown index is refused.
bool WriteImageFile(const QImage& image, const std::string& path, int format,
                    std::string* error = nullptr);

} // namespace qvui
