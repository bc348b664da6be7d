/*
 * Tests the dialog's free-standing rules by calling them with fixed inputs. The rules cover
 * parsing of the four start arguments, number-to-text formatting, size and domain checks, mapping
 * between axis check boxes and sides, graphic format extensions, print size computation per mode,
 * and the job file name. The size test starts every case from one valid set of fields and changes
 * one thing, expecting the single field reported and its message. The print tests start from one
 * task whose picture is larger than its image, so frame ratios show up in the computed print
 * sizes.
 */
#include "viewers/graphicexporter/export_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gorse;

namespace
{

TEST(GorseArguments, AcceptsFourWithPositiveHandle)
{
    const auto args = ParseArguments({"4711", "MAV1211", "/node/MAVgorse.bmp", "3"});
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->callerHandle, 4711);
    EXPECT_EQ(args->blockName, "MAV1211");
    EXPECT_EQ(args->pictureFile, "/node/MAVgorse.bmp");
    EXPECT_EQ(args->decimals, 3);
}

TEST(GorseArguments, RefusesWrongCountOrHandle)
{
    // The refused inputs are three or five arguments, and a handle that is zero, negative, empty
    // or not wholly digits, such as "x1" or "12abc".
    const std::vector<std::vector<std::string>> bad = {
        {"4711", "b", "p"},       {"4711", "b", "p", "2", "x"}, {"0", "b", "p", "2"},
        {"x1", "b", "p", "2"},    {"-5", "b", "p", "2"},        {"", "b", "p", "2"},
        {"12abc", "b", "p", "2"},
    };
    for (const auto& a : bad)
        EXPECT_FALSE(ParseArguments(a).has_value()) << a[0] << " / " << a.size();
}

TEST(GorseText, DomainAndPrintTexts)
{
    // DomainText pads to the decimal count it is given, while PrintText always gives two decimals.
    EXPECT_EQ(DomainText(12.5, 3), "12.500");
    EXPECT_EQ(DomainText(-1.5, 1), "-1.5");
    EXPECT_EQ(PrintText(12.5), "12.50");
}

// Baseline that passes every check: a 640 x 400 main image, a 17 x 160 auxiliary image, and a
// domain from left 0 to right 10, bottom -5 to top 0.
SizeFields Good()
{
    SizeFields f;
    f.width = "640";
    f.height = "400";
    f.auxShown = true;
    f.auxWidth = "17";
    f.auxHeight = "160";
    f.left = "0";
    f.right = "10";
    f.bottom = "-5";
    f.top = "0";
    return f;
}

TEST(GorseSizes, TableOfChecks)
{
    const std::string mainText =
        "Main image must have width no less than 300 and height - no less than 200.";
    const std::string auxText =
        "Auxiliary image must have width no less than 10 and height - no less than 140.";
    struct Case {
        const char* what;
        void (*edit)(SizeFields&);
        SizeField field;
        std::string message;
    };
    // Limits shown here: the main image must be at least 300 x 200 and the auxiliary image at
    // least 10 x 140, and the auxiliary height may equal the main height of 400 but not exceed it.
    // A blank domain field gets a different message from an empty size field.
    const Case cases[] = {
        {"good", [](SizeFields&) {}, SizeField::None, ""},
        {"width empty", [](SizeFields& f) { f.width = ""; }, SizeField::Width,
         "Required field is empty or has zero value."},
        {"width 0", [](SizeFields& f) { f.width = "0"; }, SizeField::Width,
         "Required field is empty or has zero value."},
        {"299 x 200",
         [](SizeFields& f) {
             // A height of exactly 200 is accepted, so only the width is reported.
             f.width = "299";
             f.height = "200";
         },
         SizeField::Width, mainText},
        {"height 199", [](SizeFields& f) { f.height = "199"; }, SizeField::Height, mainText},
        {"aux width 9", [](SizeFields& f) { f.auxWidth = "9"; }, SizeField::AuxWidth, auxText},
        {"aux height 139", [](SizeFields& f) { f.auxHeight = "139"; }, SizeField::AuxHeight,
         auxText},
        {"aux height = main", [](SizeFields& f) { f.auxHeight = "400"; }, SizeField::None, ""},
        {"aux height > main", [](SizeFields& f) { f.auxHeight = "401"; }, SizeField::AuxHeight,
         "Auxiliary image hight must be less than that of main image."},
        {"aux off ignores its sizes",
         [](SizeFields& f) {
             f.auxShown = false;
             f.auxWidth = "";
         },
         SizeField::None, ""},
        {"domain empty", [](SizeFields& f) { f.top = " "; }, SizeField::Top,
         "Required field is empty."},
        {"right = left, aux on", [](SizeFields& f) { f.right = "0"; }, SizeField::Right,
         "Real domain is not define."},
        {"right < left, aux off",
         [](SizeFields& f) {
             // The domain check still applies when the auxiliary image is off.
             f.auxShown = false;
             f.right = "-1";
         },
         SizeField::Right, "Real domain is not define."},
        {"top <= bottom", [](SizeFields& f) { f.top = "-5"; }, SizeField::Top,
         "Real domain is not define."},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh baseline, so edits never carry over between cases.
        SizeFields f = Good();
        c.edit(f);
        const CheckResult r = CheckSizes(f);
        EXPECT_EQ(r.field, c.field) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

TEST(GorseAxes, SidesBothWays)
{
    EXPECT_TRUE(HAxisShown(asTop));
    EXPECT_TRUE(HAxisShown(asBottom));
    EXPECT_FALSE(HAxisShown(asNone));
    EXPECT_FALSE(HAxisShown(asLeft));
    EXPECT_TRUE(VAxisShown(asLeft));
    EXPECT_TRUE(VAxisShown(asRight));
    EXPECT_FALSE(VAxisShown(asNone));
    // The first argument says whether the axis is shown; the second picks top or left over bottom
    // or right.
    EXPECT_EQ(HAxisSide(false, true), asNone);
    EXPECT_EQ(HAxisSide(true, true), asTop);
    EXPECT_EQ(HAxisSide(true, false), asBottom);
    EXPECT_EQ(VAxisSide(false, true), asNone);
    EXPECT_EQ(VAxisSide(true, true), asLeft);
    EXPECT_EQ(VAxisSide(true, false), asRight);
}

TEST(GorseFormats, ExtensionsFiltersAndRenaming)
{
    const char* expected[] = {".bmp", ".jpg", ".emf", ".tif", ".pcx", ".png", ".tga"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(FormatExtension(i), expected[i]);
    // Indexes outside 0 to 6 give an empty extension rather than failing.
    EXPECT_EQ(FormatExtension(-1), "");
    EXPECT_EQ(FormatExtension(7), "");
    EXPECT_EQ(FormatFilter(1), "JPEG files (*.jpg)|*.jpg");
    EXPECT_EQ(FormatFilter(3), "TIFF files (*.tif)|*.tif");
    // An existing extension is replaced and a missing one appended; an empty name stays empty.
    EXPECT_EQ(WithFormatExtension("/out/model.bmp", 5), "/out/model.png");
    EXPECT_EQ(WithFormatExtension("/out/model", 1), "/out/model.jpg");
    EXPECT_EQ(WithFormatExtension("", 1), "");
}

TCImageExpPrn PrintTask(int mode)
{
    TCImageExpPrn t;
    // The domain spans 10 by 5 units, and the picture is 1.25 times the image both ways (800/640
    // and 500/400).
    t.Domain = BCFRect(0, 0, 10, -5);
    t.ImageSize = TPoint(640, 400);
    t.PictureSize = TPoint(800, 500);
    t.PrintMode = static_cast<std::int16_t>(mode);
    return t;
}

TEST(GorsePrint, ScalesGiveImageAndPrintSize)
{
    TCImageExpPrn t = PrintTask(1);
    t.Scales = FPoint(0.5f, 0.5f);
    // Scale 0.5 gives an image of 10/0.5 = 20 by 5/0.5 = 10, and a print size of 20·800/640 = 25
    // by 10·500/400 = 12.5.
    ASSERT_TRUE(ComputePrintSize(t));
    EXPECT_EQ(PrintText(t.PrintImageSize.x), "20.00");
    EXPECT_EQ(PrintText(t.PrintImageSize.y), "10.00");
    EXPECT_EQ(PrintText(t.PrintSize.x), "25.00");
    EXPECT_EQ(PrintText(t.PrintSize.y), "12.50");
}

TEST(GorsePrint, OneSideGivesTheOtherByAspect)
{
    TCImageExpPrn t = PrintTask(2);
    // Width 16 gives a height of 16·400/640 = 10 by the image aspect, and a print width of
    // 16·800/640 = 20.
    t.PrintImageSize = FPoint(16, 0);
    ASSERT_TRUE(ComputePrintSize(t));
    EXPECT_EQ(PrintText(t.PrintImageSize.y), "10.00");
    EXPECT_EQ(PrintText(t.PrintSize.x), "20.00");

    t = PrintTask(3);
    // Height 10 gives a width of 10·640/400 = 16.
    t.PrintImageSize = FPoint(0, 10);
    ASSERT_TRUE(ComputePrintSize(t));
    EXPECT_EQ(PrintText(t.PrintImageSize.x), "16.00");

    t = PrintTask(4);
    // Mode 4 keeps both given sides, so 8 x 8 prints as 8·800/640 = 10 by 8·500/400 = 10.
    t.PrintImageSize = FPoint(8, 8);
    ASSERT_TRUE(ComputePrintSize(t));
    EXPECT_EQ(PrintText(t.PrintSize.x), "10.00");
    EXPECT_EQ(PrintText(t.PrintSize.y), "10.00");
}

TEST(GorsePrint, NoModeOrZeroSizesLeaveTaskAlone)
{
    // A negative mode, zero scales or a zero picture size returns false without writing any print
    // size.
    TCImageExpPrn t = PrintTask(-1);
    EXPECT_FALSE(ComputePrintSize(t));
    t = PrintTask(0);
    t.Scales = FPoint(0, 0);
    EXPECT_FALSE(ComputePrintSize(t));
    EXPECT_EQ(t.PrintSize.x, 0.0f);
    t = PrintTask(2);
    t.PictureSize = TPoint(0, 0);
    EXPECT_FALSE(ComputePrintSize(t));
}

TEST(GorsePrint, ModeNeedsAndCancel)
{
    EXPECT_TRUE(PrintModeNeeds(0).scaleX);
    EXPECT_FALSE(PrintModeNeeds(0).scaleZ);
    EXPECT_TRUE(PrintModeNeeds(1).scaleZ);
    EXPECT_TRUE(PrintModeNeeds(2).imageWidth);
    EXPECT_FALSE(PrintModeNeeds(2).imageHeight);
    EXPECT_TRUE(PrintModeNeeds(4).imageWidth && PrintModeNeeds(4).imageHeight);
    // Cancel empties what the mode computed.
    EXPECT_TRUE(PrintModeCancelClears(1).imageWidth && PrintModeCancelClears(1).imageHeight);
    EXPECT_TRUE(PrintModeCancelClears(2).imageHeight);
    EXPECT_FALSE(PrintModeCancelClears(2).imageWidth);
    EXPECT_TRUE(PrintModeCancelClears(3).imageWidth);
    EXPECT_FALSE(PrintModeCancelClears(3).imageHeight);
    EXPECT_FALSE(PrintModeCancelClears(4).imageWidth || PrintModeCancelClears(4).imageHeight);
}

TEST(GorseJob, ProgramPathWithJobExtension)
{
    // The program's extension becomes .job, and one is appended when there is none.
    EXPECT_EQ(JobFilePath("/opt/quorvel/bin/Gorse"), "/opt/quorvel/bin/Gorse.job");
    EXPECT_EQ(JobFilePath("/opt/quorvel/bin/gorse.exe"), "/opt/quorvel/bin/gorse.job");
}

} // namespace
