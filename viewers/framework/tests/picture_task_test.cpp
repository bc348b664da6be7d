// The picture task's byte stream: its exact layout, round trips, the refusal of damaged
// streams from another process and the shared block that carries it.
#include "foundation/base/shared_memory.h"
#include "platform/os/byte_io.h"
#include "viewers/framework/picture_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Reads a text item as the stream holds it: a 32-bit byte count at the offset, then that many
// bytes. The offset must be the start of an item that lies wholly inside b.
std::string TextAt(const Bytes& b, std::size_t at)
{
    const std::int32_t n = qvos::LoadI32(b.data() + at);
    return std::string(reinterpret_cast<const char*>(b.data() + at + 4),
                       static_cast<std::size_t>(n));
}

// Every field away from its default, so that a field written in the wrong place shows.
TCImageExpPrn FilledTask()
{
    TCImageExpPrn t;
    t.ImageSize = TPoint(640, 400);
    t.AuxShown = true;
    t.AuxSize = TPoint(17, 160);
    t.AuxCaption = "(Velocity Spectrum)";
    t.Domain = BCFRect(-12.5f, 30.0f, 987.25f, -4.75f);
    t.HAxis.Side = asTop;
    t.HAxis.Color = 0x00FF0000;
    t.HAxis.Labels = 21;
    t.HAxis.Format = "%7.3f";
    t.HAxis.Title = "Distance";
    t.HAxis.Font = {0x123456, "DejaVu Sans", 9, 3};
    t.HAxis.Flag = 1;
    t.VAxis.Side = asLeft;
    t.VAxis.Labels = 11;
    t.VAxis.Format = "%6.3f";
    t.VAxis.Title = "Elevation";
    t.Captions.Title = "Line 7";
    t.Captions.SubTitle = "P waves";
    t.Captions.Credit = "Quorvel-RZ";
    t.Captions.TitleFont.Size = 14;
    t.Captions.SubTitleFont.Style = 2;
    t.GraphicFormat = 5;
    t.ExportFolder = "/home/геофизик/Экспорт";
    t.PictureSize = TPoint(800, 500);
    t.PrintMode = 2;
    t.Scales = BCFPoint(0.5f, 0.25f, 1.0f);
    t.PrintImageSize = BCFPoint(20.0f, 10.0f, 0.0f);
    t.Margins = BCFPoint(1.5f, 2.0f, 0.0f);
    t.PrintSize = BCFPoint(25.0f, 12.5f, -1.0f);
    return t;
}

} // namespace

TEST(PictureTask, FreshTaskStreamIsTheFixedLayout)
{
    // The offsets below add up as the stream is written. The size item is at 0, the auxiliary flag
    // at 12, and the empty caption's 4-byte count at 21, so the domain starts at 25. Its five
    // 4-byte words end at 45, where the first axis starts. A default axis takes 37 bytes, which
    // puts the second axis at 82 and the captions at 119.
    const Bytes b = TCImageExpPrn().SaveToStream();
    ASSERT_EQ(b.size(), 231u);
    ASSERT_EQ(b.size(), TCImageExpPrn::kDefaultStreamSize);
    EXPECT_EQ(qvos::LoadI32(b.data()), 231);
    EXPECT_EQ(b[12], 0);          // auxiliary off
    EXPECT_EQ(TextAt(b, 21), ""); // auxiliary caption
    // Axes at 45 and 82: the side in the first byte of a 4-byte item, then value, ticks,
    // format, name, font, lines.
    for (std::size_t axis : {45u, 82u}) {
        EXPECT_EQ(b[axis], asNone);
        EXPECT_EQ(b[axis + 1] | b[axis + 2] | b[axis + 3], 0);
        EXPECT_EQ(qvos::LoadI16(b.data() + axis + 8), 3);
        EXPECT_EQ(TextAt(b, axis + 10), "");
        EXPECT_EQ(TextAt(b, axis + 14), "");
        // The default font name "Tahoma" takes 4 + 6 = 10 bytes from axis + 22, so the font size
        // sits at axis + 32.
        EXPECT_EQ(TextAt(b, axis + 22), "Tahoma");
        EXPECT_EQ(qvos::LoadI16(b.data() + axis + 32), 8);
    }
    for (std::size_t caption : {119u, 123u, 127u})
        EXPECT_EQ(TextAt(b, caption), "");
    EXPECT_EQ(TextAt(b, 135), "Tahoma");
    EXPECT_EQ(TextAt(b, 153), "Tahoma");
    // From 167 the tail runs: the graphic format (2 bytes), the empty folder's count (169..172),
    // the picture size as two 32-bit words at 173 and 177, the print mode at 181, then four
    // 12-byte points from 183, ending at 183 + 48 = 231.
    EXPECT_EQ(qvos::LoadI16(b.data() + 167), -1); // graphic format
    EXPECT_EQ(TextAt(b, 169), "");                // export folder
    EXPECT_EQ(qvos::LoadI16(b.data() + 181), -1); // print mode
}

TEST(PictureTask, FieldsLandWhereTheReaderOfTheOtherProgramLooks)
{
    TCImageExpPrn t;
    t.Domain = BCFRect(1.0f, 2.0f, 3.0f, 4.0f);
    t.HAxis.Side = asTop;
    t.VAxis.Side = asLeft;
    // Width has no place in the stream, so setting it leaves the size at 231 and moves no offset.
    t.HAxis.Width = 7; // not carried
    t.PictureSize = TPoint(800, 500);
    t.Scales = BCFPoint(0.5f, 0.25f, 9.0f);
    t.PrintSize = BCFPoint(25.0f, 12.5f, -1.0f);
    const Bytes b = t.SaveToStream();
    ASSERT_EQ(b.size(), 231u);
    EXPECT_EQ(qvos::LoadF32(b.data() + 25), 1.0f);
    EXPECT_EQ(qvos::LoadF32(b.data() + 37), 4.0f);
    EXPECT_EQ(qvos::LoadI32(b.data() + 41), 0); // the rectangle's fifth word
    EXPECT_EQ(b[45], asTop);
    EXPECT_EQ(b[82], asLeft);
    EXPECT_EQ(qvos::LoadI32(b.data() + 173), 800);
    EXPECT_EQ(qvos::LoadI32(b.data() + 177), 500);
    // Four points of 12 bytes close the stream.
    EXPECT_EQ(qvos::LoadF32(b.data() + 183), 0.5f);
    // Scales is the first point, so its third float is at 183 + 8 = 191. PrintSize, the fourth
    // point, starts at 183 + 36 = 219, and its third float fills the stream's last four bytes at
    // 227.
    EXPECT_EQ(qvos::LoadF32(b.data() + 191), 9.0f);
    EXPECT_EQ(qvos::LoadF32(b.data() + 219), 25.0f);
    EXPECT_EQ(qvos::LoadF32(b.data() + 227), -1.0f);
}

TEST(PictureTask, WriteReadWriteKeepsEveryByte)
{
    // Each source is written, read and written again. The second stream must match the first byte
    // for byte, which shows a field read into the wrong member or skipped.
    for (const TCImageExpPrn& source : {TCImageExpPrn(), FilledTask()}) {
        const Bytes first = source.SaveToStream();
        TCImageExpPrn read;
        read.HAxis.Width = 3; // the reader keeps its own line widths
        std::string error;
        ASSERT_TRUE(read.LoadFromStream(first, &error)) << error;
        EXPECT_EQ(read.SaveToStream(), first);
        EXPECT_EQ(read.Size, static_cast<std::int32_t>(first.size()));
        EXPECT_EQ(read.HAxis.Width, 3);
        EXPECT_EQ(read.ExportFolder, source.ExportFolder);
        EXPECT_EQ(read.HAxis.Font.Name, source.HAxis.Font.Name);
        EXPECT_EQ(read.AuxShown, source.AuxShown);
        EXPECT_EQ(read.PrintSize.v, source.PrintSize.v);
    }
    // The Cyrillic folder travels as its UTF-8 bytes with their byte count.
    const TCImageExpPrn t = FilledTask();
    const Bytes b = t.SaveToStream();
    const Bytes folder(t.ExportFolder.begin(), t.ExportFolder.end());
    // The offset found is that of the folder's UTF-8 bytes. The 4 bytes before it must hold their
    // count in bytes, not in letters.
    const auto at = std::search(b.begin(), b.end(), folder.begin(), folder.end()) - b.begin();
    ASSERT_LT(static_cast<std::size_t>(at), b.size());
    EXPECT_EQ(qvos::LoadI32(b.data() + at - 4), static_cast<std::int32_t>(folder.size()));
}

TEST(PictureTask, DamagedStreamsAreRefusedAndChangeNothing)
{
    // Each case below breaks the stream in one way. A refused stream must leave the task as it
    // was.
    const Bytes good = FilledTask().SaveToStream();
    // withSize rewrites the size item to the buffer's real length, so the case is refused for its
    // contents and not for a wrong size item alone.
    auto withSize = [](Bytes b) {
        qvos::StoreI32(b.data(), static_cast<std::int32_t>(b.size()));
        return b;
    };
    auto setAt = [](Bytes b, std::size_t at, std::int32_t v) {
        qvos::StoreI32(b.data() + at, v);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the size item", {4, 0, 0}},
        {"size item one more than the length", setAt(good, 0, std::int32_t(good.size() + 1))},
        {"size item one less than the length", setAt(good, 0, std::int32_t(good.size() - 1))},
        {"negative size item", setAt(good, 0, -1)},
        {"caption count past the end", setAt(good, 21, 1 << 30)},
        {"caption count one past the end", setAt(good, 21, std::int32_t(good.size()))},
        {"negative caption count", setAt(good, 21, -5)},
        {"bytes after the last item", withSize([&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }())},
        {"unknown axis side",
         [&] {
             Bytes b = TCImageExpPrn().SaveToStream();
             b[45] = 9;
             return b;
         }()},
    };
    // Every cut inside the fixed items, the size item telling the truth or not.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        cases.push_back({"cut", cut});
        if (n >= 4)
            cases.push_back({"cut, size item of the cut", withSize(cut)});
    }
    for (const Case& c : cases) {
        TCImageExpPrn t;
        t.ExportFolder = "kept";
        std::string error;
        // On every refusal the error names the damage, the folder set beforehand stays, and Size
        // remains 0.
        EXPECT_FALSE(t.LoadFromBuffer(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_NE(error.find("The picture task is damaged"), std::string::npos) << c.what;
        EXPECT_EQ(t.ExportFolder, "kept") << c.what;
        EXPECT_EQ(t.Size, 0) << c.what;
    }
    TCImageExpPrn t;
    EXPECT_FALSE(t.LoadFromBuffer(nullptr, 231));
}

TEST(PictureTask, PublishedBlockHoldsTheStream)
{
    // The process id keeps this block's name apart from that of another run of the test at the
    // same time.
    const std::string name = "PICTTEST" + std::to_string(::getpid());
    const TCImageExpPrn t = FilledTask();
    const Bytes stream = t.SaveToStream();
    {
        // The handle owns the block, which lives until this scope ends.
        TSharedBlockHandle block = t.PublishShared(name);
        ASSERT_TRUE(block);
        ASSERT_EQ(M_GetSharedBlockSize(name), static_cast<int>(stream.size()));
        Bytes read(stream.size());
        ASSERT_TRUE(M_ReadSharedBlock(name, read.data(), static_cast<unsigned>(read.size())));
        EXPECT_EQ(read, stream);
        TCImageExpPrn back;
        EXPECT_TRUE(back.LoadFromStream(read));
        EXPECT_EQ(back.ExportFolder, t.ExportFolder);
    }
    // Resetting the handle ends the block.
    EXPECT_EQ(M_GetSharedBlockSize(name), 0);
}
