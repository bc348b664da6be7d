/*
 * Implements the exporter's rules that need no window. ParseArguments turns the four start
 * arguments into StartArguments. DomainText and PrintText format numbers as trimmed fixed text.
 * CheckSizes checks the size page in a fixed order and returns the first failing field with its
 * message. The axis functions map a TCAxisSide to the check box and radio state and back.
 * FormatFilter and WithFormatExtension both go through FormatExtension, so its table bounds all
 * three. PrintModeNeeds, PrintModeCancelClears and ComputePrintSize share the print modes 0 to 4
 * and their meanings.
 */
#include "viewers/graphicexporter/export_rules.h"

#include "foundation/base/runtime_numbers.h"
#include "platform/os/text_core.h"
#include "viewers/graphicexporter/gorse_strings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace gorse
{

std::optional<StartArguments> ParseArguments(const std::vector<std::string>& args)
{
    // The caller passes the arguments without the program name, so the count must be exactly four.
    if (args.size() != 4)
        return std::nullopt;
    // The handle is read as a 64-bit number, so a value above the 32-bit range is refused rather
    // than wrapped.
    const std::optional<long long> handle = qvos::ParseInt(qvos::Trim(args[0]));
    // A window handle is a positive 32-bit number.
    if (!handle || *handle <= 0 || *handle > 0xFFFFFFFFLL)
        return std::nullopt;
    StartArguments result;
    result.callerHandle = *handle;
    result.blockName = args[1];
    result.pictureFile = args[2];
    const std::optional<int> decimals = qvos::ParseInt32(qvos::Trim(args[3]));
    // Decimals are clamped to 0..18: "25" gives 18, "-3" gives 0, and an unreadable text gives 0.
    result.decimals = decimals ? std::clamp(*decimals, 0, 18) : 0;
    return result;
}

std::string DomainText(double value, int digits)
{
    // Trim drops any blanks around the fixed-format text, so the edit shows only the digits.
    return std::string(qvos::Trim(qvbase::FloatToStrFixed(value, 8, digits)));
}

std::string PrintText(double value)
{
    return DomainText(value, 2);
}

namespace
{

// A positive whole number, or nullopt for an empty, zero or unreadable text.
std::optional<int> Positive(const std::string& text)
{
    // Zero and unreadable text give nullopt. A negative number passes here and is then caught by
    // the minimum-size checks in CheckSizes.
    const std::optional<int> v = qvos::ParseInt32(qvos::Trim(text));
    if (!v || *v == 0)
        return std::nullopt;
    return v;
}

CheckResult Fail(SizeField field, std::string message)
{
    return CheckResult{field, std::move(message)};
}

} // namespace

CheckResult CheckSizes(const SizeFields& f)
{
    // Formatted once with the minimums, e.g. "... width no less than 300 and height - no less than
    // 200." fmt::runtime is needed because the format is a runtime pointer, not a literal.
    const std::string mainText =
        fmt::format(fmt::runtime(kMsgMainSize), kMinImageWidth, kMinImageHeight);
    // The checks run in the order width, height, auxiliary sizes, then domain. The first failure
    // decides the field to focus: an empty or zero width gives kMsgRequired, and a width of 250
    // gives the size message.
    const std::optional<int> w = Positive(f.width);
    if (!w)
        return Fail(SizeField::Width, kMsgRequired);
    if (*w < kMinImageWidth)
        return Fail(SizeField::Width, mainText);
    const std::optional<int> h = Positive(f.height);
    if (!h)
        return Fail(SizeField::Height, kMsgRequired);
    if (*h < kMinImageHeight)
        return Fail(SizeField::Height, mainText);
    // The auxiliary sizes are checked only while that image is shown. Otherwise their texts are
    // ignored.
    if (f.auxShown) {
        const std::string auxText =
            fmt::format(fmt::runtime(kMsgAuxSize), kMinAuxWidth, kMinAuxHeight);
        const std::optional<int> aw = Positive(f.auxWidth);
        if (!aw)
            return Fail(SizeField::AuxWidth, kMsgRequired);
        if (*aw < kMinAuxWidth)
            return Fail(SizeField::AuxWidth, auxText);
        const std::optional<int> ah = Positive(f.auxHeight);
        if (!ah)
            return Fail(SizeField::AuxHeight, kMsgRequired);
        if (*ah < kMinAuxHeight)
            return Fail(SizeField::AuxHeight, auxText);
        // Only a larger auxiliary height fails: with a main height of 200, an auxiliary height of
        // 200 passes and 201 fails.
        if (*ah > *h)
            return Fail(SizeField::AuxHeight, kMsgAuxHigher);
    }
    // v[0..3] receive left, right, bottom and top in this order, which the comparisons below rely
    // on.
    const std::pair<SizeField, const std::string*> edits[] = {{SizeField::Left, &f.left},
                                                              {SizeField::Right, &f.right},
                                                              {SizeField::Bottom, &f.bottom},
                                                              {SizeField::Top, &f.top}};
    double v[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::string_view text = qvos::Trim(*edits[i].second);
        // Zero is a valid domain bound, so only an empty text gets the "required" message here.
        if (text.empty())
            return Fail(edits[i].first, kMsgRequiredOnly);
        const std::optional<double> d = qvos::ParseDouble(text);
        // An unreadable number cannot define a domain either.
        if (!d)
            return Fail(edits[i].first, kMsgDomain);
        v[i] = *d;
    }
    // The bounds must rise strictly: left 5 and right 5 fail on Right, and bottom 2 and top 1 fail
    // on Top.
    if (v[1] <= v[0])
        return Fail(SizeField::Right, kMsgDomain);
    if (v[3] <= v[2])
        return Fail(SizeField::Top, kMsgDomain);
    // An empty result has field None, which ok() reads as success.
    return {};
}

bool HAxisShown(TCAxisSide side)
{
    // asNone and either vertical side read as a hidden horizontal axis.
    return side == asTop || side == asBottom;
}

bool VAxisShown(TCAxisSide side)
{
    return side == asLeft || side == asRight;
}

TCAxisSide HAxisSide(bool shown, bool top)
{
    // A hidden axis is asNone whatever the radio buttons say.
    return !shown ? asNone : (top ? asTop : asBottom);
}

TCAxisSide VAxisSide(bool shown, bool left)
{
    return !shown ? asNone : (left ? asLeft : asRight);
}

std::string FormatExtension(int format)
{
    // The format index selects by position: 0 ".bmp" through 6 ".tga".
    static const char* const kExt[] = {".bmp", ".jpg", ".emf", ".tif", ".pcx", ".png", ".tga"};
    if (format < 0 || format >= static_cast<int>(std::size(kExt)))
        return {};
    return kExt[format];
}

std::string FormatFilter(int format)
{
    static const char* const kNames[] = {"BMP", "JPEG", "EMF", "TIFF", "PCX", "PNG", "TGA"};
    const std::string ext = FormatExtension(format);
    if (ext.empty())
        return {};
    // Format 1 gives "JPEG files (*.jpg)|*.jpg". kNames is indexed only after FormatExtension has
    // accepted the index.
    return fmt::format("{} files (*{})|*{}", kNames[format], ext, ext);
}

std::string WithFormatExtension(const std::string& name, int format)
{
    const std::string ext = FormatExtension(format);
    // An empty name stays empty, and an unknown format leaves the name unchanged.
    if (name.empty() || ext.empty())
        return name;
    std::filesystem::path p(name);
    // The last extension is replaced, or one is added: "pic.bmp" with format 5 gives "pic.png",
    // "pic" gives "pic.png", and "a.b.c" gives "a.b.png".
    p.replace_extension(ext);
    return p.string();
}

PrintNeeds PrintModeNeeds(int mode)
{
    // Mode 0 needs one scale, mode 1 both scales, mode 2 the image width, mode 3 the image height
    // and mode 4 both image sizes. Any other mode needs nothing.
    switch (mode) {
    case 0:
        return {true, false, false, false};
    case 1:
        return {true, true, false, false};
    case 2:
        return {false, false, true, false};
    case 3:
        return {false, false, false, true};
    case 4:
        return {false, false, true, true};
    default:
        return {};
    }
}

PrintCancelClears PrintModeCancelClears(int mode)
{
    PrintCancelClears c;
    // Cancel clears the image sizes that the mode computes rather than takes. The height is
    // cleared in modes 0 to 2 and the width in modes 0, 1 and 3. Mode 4 keeps both, because the
    // user typed them.
    c.imageHeight = mode >= 0 && mode <= 2;
    c.imageWidth = (mode >= 0 && mode < 2) || mode == 3;
    return c;
}

bool ComputePrintSize(TCImageExpPrn& t)
{
    const int mode = t.PrintMode;
    // An unknown mode returns false before the task is touched.
    if (mode < 0 || mode > 4)
        return false;
    // Every divisor below is checked first, so a task with a zero or negative size is left
    // unchanged.
    if (t.ImageSize.x <= 0 || t.ImageSize.y <= 0 || t.PictureSize.x <= 0 || t.PictureSize.y <= 0)
        return false;
    // Picture pixels per main-image pixel, which scale the paper size up to the whole picture: an
    // image of 300x200 with a picture of 450x260 gives 1.5 and 1.3.
    const double ratioX = double(t.PictureSize.x) / t.ImageSize.x;
    const double ratioZ = double(t.PictureSize.y) / t.ImageSize.y;
    // The main image's width over its height, e.g. 300/200 = 1.5. Modes 2 and 3 keep this shape.
    const double aspect = double(t.ImageSize.x) / t.ImageSize.y;
    const double domainW = double(t.Domain.right) - t.Domain.left;
    const double domainH = double(t.Domain.top) - t.Domain.bottom;
    double w = t.PrintImageSize.x;
    double h = t.PrintImageSize.y;
    switch (mode) {
    case 0:
    case 1:
        // Mode 0 has both scales equal, since the dialog copies the single scale into y.
        if (t.Scales.x == 0 || t.Scales.y == 0)
            return false;
        // The size on paper is the domain over the scale: a domain 30 wide and 20 high at scale 10
        // gives 3 by 2.
        w = domainW / t.Scales.x;
        h = domainH / t.Scales.y;
        break;
    case 2:
        // Mode 2: a typed width of 15 gives a height of 15 / 1.5 = 10.
        h = w / aspect;
        break;
    case 3:
        // Mode 3: a typed height of 10 gives a width of 1.5 * 10 = 15.
        w = aspect * h;
        break;
    // Mode 4 keeps both typed sizes.
    default:
        break;
    }
    t.PrintImageSize.x = static_cast<float>(w);
    t.PrintImageSize.y = static_cast<float>(h);
    // The whole print is larger than the main image by the picture ratios: 15 x 10 with ratios 1.5
    // and 1.3 gives 22.5 x 13.
    t.PrintSize.x = static_cast<float>(w * ratioX);
    t.PrintSize.y = static_cast<float>(h * ratioZ);
    return true;
}

std::string JobFilePath(const std::string& programPath)
{
    std::filesystem::path p(programPath);
    // "dir/exporter" gives "dir/exporter.job", and "dir/exporter.exe" gives the same.
    p.replace_extension(".job");
    return p.string();
}

} // namespace gorse
