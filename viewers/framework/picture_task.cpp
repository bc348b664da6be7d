// The picture task's byte stream. The stream comes from another process, so the reader
// trusts no count in it: every text count is checked against the bytes left and the size item
// against the real length before anything of the task changes.
#include "viewers/framework/picture_task.h"

#include "platform/os/byte_io.h"

#include <fmt/format.h>

#include <limits>

namespace
{

// Room the writer keeps for a usual task, so that its texts seldom make it grow.
constexpr std::size_t kInitialRoom = 1000;
// Axis refuses a position byte above this value; lower values are cast to TCAxisSide as they are.
constexpr std::uint8_t kLastAxisSide = asNone;

// A text is a 32-bit count followed by its raw bytes, with no terminator: a 5-character name takes
// 9 bytes, an empty one 4.
void PutText(qvos::ByteWriter& w, const std::string& text)
{
    w.I32(static_cast<std::int32_t>(text.size()));
    w.Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void PutPoint(qvos::ByteWriter& w, const TPoint& p)
{
    w.I32(p.x);
    w.I32(p.y);
}

void PutFPoint(qvos::ByteWriter& w, const BCFPoint& p)
{
    w.F32(p.x);
    w.F32(p.y);
    w.F32(p.v);
}

void PutFont(qvos::ByteWriter& w, const TCFont1& f)
{
    w.I32(f.Color);
    PutText(w, f.Name);
    w.I16(f.Size);
    w.U16(f.Style);
}

void PutAxis(qvos::ByteWriter& w, const TCAxis1& a)
{
    // The side fills the first byte of a 32-bit item.
    w.U8(a.Side);
    w.Zeros(3);
    w.I32(a.Color);
    w.I16(a.Labels);
    PutText(w, a.Format);
    PutText(w, a.Title);
    PutFont(w, a.Font);
    w.U8(a.Flag);
}

// Reads the items in stream order; the first fault stops it and names what was refused.
class StreamReader
{
  public:
    StreamReader(const void* data, std::size_t size) : r_(data, size) {}

    // False once a fault is recorded or the byte reader fails. Fault then gives the recorded
    // reason or, when there is none, the reader's offset where the stream ran out.
    bool ok() const { return fault_.empty() && r_.ok(); }
    std::string Fault() const
    {
        if (!fault_.empty())
            return fault_;
        return fmt::format("the stream ends inside an item at byte {}", r_.offset());
    }
    std::size_t remaining() const { return r_.remaining(); }

    std::int32_t I32() { return r_.I32(); }
    std::int16_t I16() { return r_.I16(); }
    std::uint16_t U16() { return r_.U16(); }
    std::uint8_t U8() { return r_.U8(); }
    float F32() { return r_.F32(); }

    // Reads a counted text, and what names it in the fault. On any fault it returns an empty text
    // and skips no characters.
    std::string Text(const char* what)
    {
        const std::size_t at = r_.offset();
        const std::int32_t n = r_.I32();
        if (!ok())
            return {};
        // The count is checked against the bytes actually left before copying. With 6 bytes left,
        // a count of 10 or -1 records a fault that names the count and its offset.
        if (n < 0 || static_cast<std::size_t>(n) > r_.remaining()) {
            Fail(fmt::format("the length {} of the {} at byte {} runs past the end of the "
                             "stream",
                             n, what, at));
            return {};
        }
        std::string text(reinterpret_cast<const char*>(r_.rest()), static_cast<std::size_t>(n));
        r_.Skip(static_cast<std::size_t>(n));
        return text;
    }

    TPoint Point()
    {
        TPoint p;
        p.x = r_.I32();
        p.y = r_.I32();
        return p;
    }

    BCFPoint FPoint()
    {
        BCFPoint p;
        p.x = r_.F32();
        p.y = r_.F32();
        p.v = r_.F32();
        return p;
    }

    void Font(TCFont1& f, const char* what)
    {
        f.Color = r_.I32();
        f.Name = Text(what);
        f.Size = r_.I16();
        f.Style = r_.U16();
    }

    void Axis(TCAxis1& a, const char* what)
    {
        const std::size_t at = r_.offset();
        const std::uint8_t side = r_.U8();
        r_.Skip(3);
        // Checked only while the stream is still good, so a truncated stream is reported as ending
        // early, not as an unknown position.
        if (ok() && side > kLastAxisSide)
            Fail(fmt::format("the {} has the unknown position {} at byte {}", what, side, at));
        // Assigned even after a fault, but the caller's copy is then thrown away, so the bad value
        // never reaches the task.
        a.Side = static_cast<TCAxisSide>(side);
        a.Color = r_.I32();
        a.Labels = r_.I16();
        a.Format = Text("value format");
        a.Title = Text("axis name");
        Font(a.Font, "font name");
        a.Flag = r_.U8();
    }

    // Keeps only the first reason, so a later item that fails because of an earlier fault does not
    // hide the real cause.
    void Fail(std::string why)
    {
        if (fault_.empty())
            fault_ = std::move(why);
    }

  private:
    qvos::ByteReader r_;
    std::string fault_;
};

} // namespace

// Writes every item in a fixed order that LoadFromBuffer reads back item for item. A field added,
// removed or moved on one side must change on both sides.
std::vector<unsigned char> TCImageExpPrn::SaveToStream() const
{
    qvos::ByteWriter w;
    w.Reserve(kInitialRoom);
    w.I32(0); // the length, once known
    PutPoint(w, ImageSize);
    w.U8(AuxShown ? 1 : 0);
    PutPoint(w, AuxSize);
    PutText(w, AuxCaption);
    w.F32(Domain.left);
    w.F32(Domain.top);
    w.F32(Domain.right);
    w.F32(Domain.bottom);
    w.I32(0); // the rectangle record's fifth word, which no reader interprets
    PutAxis(w, HAxis);
    PutAxis(w, VAxis);
    PutText(w, Captions.Title);
    PutText(w, Captions.SubTitle);
    PutText(w, Captions.Credit);
    PutFont(w, Captions.TitleFont);
    PutFont(w, Captions.SubTitleFont);
    w.I16(GraphicFormat);
    PutText(w, ExportFolder);
    PutPoint(w, PictureSize);
    w.I16(PrintMode);
    for (const BCFPoint* p : {&Scales, &PrintImageSize, &Margins, &PrintSize})
        PutFPoint(w, *p);

    std::vector<unsigned char> bytes = w.bytes();
    // Patches the leading placeholder with the total length, including the size item itself, which
    // LoadFromBuffer compares with the buffer's real size.
    qvos::StoreI32(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
}

// Validates the size item and reads every item into a copy. The task is replaced only when no item
// faulted and no byte is left over; error, when given, gets a sentence naming the first fault.
bool TCImageExpPrn::LoadFromBuffer(const void* data, std::size_t size, std::string* error)
{
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = "The picture task is damaged: " + why + ".";
        return false;
    };
    if (data == nullptr || size < 4)
        return refuse(fmt::format("it holds {} bytes, fewer than its size item", data ? size : 0));
    const std::int32_t stated = qvos::LoadI32(static_cast<const unsigned char*>(data));
    // The stated length must equal the buffer's exactly: a 200-byte buffer whose first item says
    // 196 is refused here before any item is read.
    if (stated < 0 || static_cast<std::size_t>(stated) != size)
        return refuse(fmt::format("its size item says {} bytes, it holds {}", stated, size));

    // Read into a copy, so that a refused stream changes nothing.
    TCImageExpPrn t = *this;
    StreamReader r(data, size);
    t.Size = r.I32();
    t.ImageSize = r.Point();
    t.AuxShown = r.U8() != 0;
    t.AuxSize = r.Point();
    t.AuxCaption = r.Text("auxiliary caption");
    t.Domain.left = r.F32();
    t.Domain.top = r.F32();
    t.Domain.right = r.F32();
    t.Domain.bottom = r.F32();
    // Skips the rectangle record's fifth word without checking its value.
    r.I32();
    r.Axis(t.HAxis, "horizontal axis");
    r.Axis(t.VAxis, "vertical axis");
    t.Captions.Title = r.Text("caption line 1");
    t.Captions.SubTitle = r.Text("caption line 2");
    t.Captions.Credit = r.Text("caption line 3");
    r.Font(t.Captions.TitleFont, "font name");
    r.Font(t.Captions.SubTitleFont, "font name");
    t.GraphicFormat = r.I16();
    t.ExportFolder = r.Text("export folder");
    t.PictureSize = r.Point();
    t.PrintMode = r.I16();
    t.Scales = r.FPoint();
    t.PrintImageSize = r.FPoint();
    t.Margins = r.FPoint();
    t.PrintSize = r.FPoint();
    if (!r.ok())
        return refuse(r.Fault());
    // Items that end before the stated length leave bytes over, and such a stream is refused
    // rather than partly taken.
    if (r.remaining() != 0)
        return refuse(fmt::format("{} bytes follow its last item", r.remaining()));
    *this = std::move(t);
    return true;
}

TSharedBlockHandle TCImageExpPrn::PublishShared(const std::string& name) const
{
    const std::vector<unsigned char> bytes = SaveToStream();
    // The shared block takes its length as unsigned, so a stream too long for it yields a null
    // handle instead of a truncated block.
    if (bytes.size() > std::numeric_limits<unsigned>::max())
        return nullptr;
    return M_CreateSharedBlock(name, bytes.data(), static_cast<unsigned>(bytes.size()), false);
}
