// The picture task: what a viewer hands the graphic exporter to describe its picture (sizes,
// domain, axes, captions) and what the exporter sends back to have it rendered. Its byte
// stream is the shared block's content, the render request's payload and the exporter's job
// file, so both programs read and write it here, field by field, little-endian.
#pragma once

#include "display/plot/plot_records.h"
#include "foundation/base/shared_memory.h"
#include "outside/geometry/geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TCImageExpPrn
{
  public:
    // The bytes of a freshly constructed task: four fonts named "Tahoma", no other text.
    static constexpr std::size_t kDefaultStreamSize = 231;

    std::int32_t Size = 0; // bytes of the stream this task was last read from
    TPoint ImageSize;      // the plot area, pixels
    bool AuxShown = false; // the velocity scale right of the plot
    TPoint AuxSize;
    std::string AuxCaption;
    BCFRect Domain; // model rectangle shown (top the higher elevation)
    TCAxis1 HAxis;
    TCAxis1 VAxis;
    TCaption1 Captions;
    std::int16_t GraphicFormat = -1; // index in the exporter's format list; -1 none chosen
    std::string ExportFolder;
    TPoint PictureSize; // the whole rendered picture, pixels
    std::int16_t PrintMode = -1;
    BCFPoint Scales;         // model units per centimetre along x and z
    BCFPoint PrintImageSize; // the plot on paper, cm
    BCFPoint Margins;        // left and top print margins, cm
    BCFPoint PrintSize;      // the whole picture on paper, cm

    // The stream, its first four bytes its own length. Texts go as their UTF-8 bytes after a
    // 32-bit byte count.
    std::vector<unsigned char> SaveToStream() const;
    // Reads a stream as SaveToStream writes it. A stream whose size item differs from its
    // length, that ends inside an item or whose text counts run past its end is refused:
    // false, the reason in *error, the task as it was. The axes keep their line widths,
    // which the stream does not carry.
    bool LoadFromBuffer(const void* data, std::size_t size, std::string* error = nullptr);
    bool LoadFromStream(const std::vector<unsigned char>& bytes, std::string* error = nullptr)
    {
        return LoadFromBuffer(bytes.data(), bytes.size(), error);
    }
    // The stream in a new shared block of that name; null when the block cannot be made.
    TSharedBlockHandle PublishShared(const std::string& name) const;
};
