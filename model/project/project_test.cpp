/*
 * Checks the project model with GoogleTest. One group covers the in-memory formats, hints, bounds
 * and flags. The other covers the project file that Save writes and Load reads back in a fresh
 * temporary folder. Most file tests save a valid first-arrival project, inspect or change single
 * keys in the CRLF text, and load it into a second object. The helpers split text on CRLF, map key
 * lines to values and replace one key, so a test can spoil exactly one entry before loading.
 */
#include "model/project/project.h"

#include "platform/os/atomic_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

// A valid first-arrival project in a fresh folder.
TCQV2Project ValidProject(const std::string& dir, TCProjKind kind = pkFATomography)
{
    // Scale and formats keep the constructor's defaults, which lie inside what Load accepts. The
    // rectangle is 1000 wide and 500 high, and both resolutions are nonzero.
    TCQV2Project p;
    p.Kind = kind;
    p.Model = 0;
    p.ProjectDir = dir;
    p.ModelRect = BCFRect(0.0f, 500.0f, 1000.0f, 0.0f);
    p.VelBounds = FPoint(1.5f, 6.0f);
    p.Resolution = FPoint(0.5f, 0.25f);
    return p;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // A text without a final CRLF still yields its last line, and a final CRLF adds no empty line.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

std::map<std::string, std::string> Keys(const std::string& file)
{
    std::map<std::string, std::string> keys;
    for (const std::string& l : Lines(qvtest::ReadFile(file)))
        if (auto eq = l.find('='); eq != std::string::npos)
            keys[l.substr(0, eq)] = l.substr(eq + 1);
    return keys;
}

// Replaces one key's value in a saved project file.
void SetKey(const std::string& file, const std::string& key, const std::string& value)
{
    std::string out;
    for (const std::string& l : Lines(qvtest::ReadFile(file)))
        out += (l.rfind(key + "=", 0) == 0 ? key + "=" + value : l) + "\r\n";
    qvtest::WriteFile(file, out);
}

} // namespace

TEST(Project, DefaultsAndFormats)
{
    TCQV2Project p;
    EXPECT_EQ(p.Kind, pkNone);
    EXPECT_EQ(p.GetVarFormat('X'), "%7.3f");
    EXPECT_EQ(p.GetVarFormat('Z'), "%6.3f");
    EXPECT_EQ(p.GetVarFormat('T'), "%6.3f");
    EXPECT_EQ(p.GetVarFormat('V'), "%5.2f");
    EXPECT_EQ(p.GetVarFormat('Q'), "");
    EXPECT_EQ(p.Scale, FPoint(1.0f, 1.0f));
    EXPECT_TRUE(p.ModelRect.IsEmpty());
    EXPECT_TRUE(p.IsInvProj()); // kind -1 counts as an inversion project
    // 12.5 in "%7.3f" is " 12.500" before GetVarStr trims the blank.
    EXPECT_EQ(p.GetVarStr(12.5f, 'X'), "12.500");
    // Letters with no format slot, other than 'R', give no text.
    EXPECT_EQ(p.GetVarStr(12.5f, 'S'), "");
    EXPECT_EQ(p.GetVarStr(12.5f, 'Y'), "");
    // "%6.3f" has three decimals: half of 0.001.
    EXPECT_DOUBLE_EQ(p.GetPrecision('Z'), 0.0005);
}

TEST(Project, ResolutionFormatFollowsTheModelRectangle)
{
    TCQV2Project p;
    p.ModelRect = BCFRect(0.0f, 500.0f, 1000.0f, 0.0f);
    // Width 1000 gives a step of 0.01 and 3 decimals; height 500 gives 0.005 and 4.
    EXPECT_EQ(p.GetCompResDecimal('X'), 3);
    EXPECT_EQ(p.GetCompResDecimal('Z'), 4);
    EXPECT_EQ(p.GetCompResDecimal('T'), -1);
    // The larger count, 4, replaces the 3 decimals of X, and X's width 7 is kept.
    EXPECT_EQ(p.GetVarFormat('R'), "%7.4f");
    EXPECT_EQ(p.GetXCompuResAsString(), "0.0100");
    // The step is trimmed of the blank that "%7.4f" puts before "0.0050".
    EXPECT_EQ(p.GetZCompuResAsString(), "0.0050");
    // An integer X format still gives a resolution format with decimals.
    ASSERT_TRUE(p.SetVarFormat('X', "%6d"));
    // The 'd' becomes 'f' with the resolution's 4 decimals, and the width 6 is kept.
    EXPECT_EQ(p.GetVarFormat('R'), "%6.4f");
    // Extents of a million give a resolution of 10: no decimals.
    p.ModelRect = BCFRect(0.0f, 1e6f, 1e6f, 0.0f);
    // A step of 10 is at least 1, so there are 0 decimals.
    EXPECT_EQ(p.GetVarFormat('R'), "%6.0f");
}

TEST(Project, FormatSettersRefuseWhatPrintfMustNotSee)
{
    TCQV2Project p;
    // A text without '%', a string conversion, a second conversion and the derived letter R are
    // each refused, and X keeps its format.
    EXPECT_FALSE(p.SetVarFormat('X', "7.3f"));
    EXPECT_FALSE(p.SetVarFormat('X', "%s"));
    EXPECT_FALSE(p.SetVarFormat('X', "%7.3f%n"));
    EXPECT_FALSE(p.SetVarFormat('R', "%7.3f"));
    EXPECT_EQ(p.GetVarFormat('X'), "%7.3f");
    EXPECT_TRUE(p.SetVarFormat('V', "%5d"));
    // 1999.5 in "%5d" is rounded to 2000.
    EXPECT_EQ(p.GetVarStr(1999.5f, 'V'), "2000");
    // With no decimals, the precision is half of 1.
    EXPECT_DOUBLE_EQ(p.GetPrecision('V'), 0.5);
    EXPECT_EQ(p.GetVarMask('V'), "");
    // X's "%7.3f": a width of 7 with 3 decimals leaves 3 digits before the point.
    EXPECT_EQ(p.GetVarMask('X'), "999.999");
    // A format set behind the setter's back never reaches a conversion.
    p.Formats[2] = "%s%s%s";
    // The result is empty, not a partial text of the three string conversions.
    EXPECT_EQ(p.GetVarStr(1.0f, 'T'), "");
}

TEST(Project, HintsAreFilledFieldByField)
{
    TCQV2Project p;
    // "%7.3f" pads 12.5 to seven characters; "%5.2f" needs seven for 1500 and is not cut.
    EXPECT_EQ(p.GetHintXZV(12.5, -3.25, 1500.0), "X =  12.500\nZ = -3.250\nV = 1500.00");
    EXPECT_EQ(p.GetHintXT(12.5, 0.125), "X =  12.500\nT =  0.125");
    // An integer format takes the value rounded, which printf would have misread as an int.
    ASSERT_TRUE(p.SetVarFormat('X', "%7d"));
    // 12.5 rounds up to 13 and is padded to width 7.
    EXPECT_EQ(p.GetHintXZV(12.5, -3.25, 1500.0), "X =      13\nZ = -3.250\nV = 1500.00");
    // -12.5 rounds away from zero to -13. The first 11 characters are "X = " and the 7-wide field.
    EXPECT_EQ(p.GetHintXZV(-12.5, 0.0, 0.0).substr(0, 11), "X =     -13");

    struct Case {
        const char* hint;
        std::initializer_list<double> values;
        const char* text;
    };
    const Case cases[] = {
        {"no conversion", {1.0}, "no conversion"},
        {"100%% at %5.1f", {2.3}, "100% at   2.3"},
        {"a %s b", {1.0}, "a  b"},        // no number conversion: left empty
        {"%d and %d", {4.0}, "4 and "},   // more conversions than values
        {"end %", {1.0}, "end "},         // a cut conversion writes nothing
        {"%n%5.1f", {1.0, 2.0}, "  2.0"}, // a pointer conversion never runs
    };
    // Each case passes its own values, so the number of conversions and values may differ.
    for (const Case& c : cases)
        EXPECT_EQ(FillVarHint(c.hint, c.values), c.text) << c.hint;
}

TEST(Project, TrailingPointIsDropped)
{
    TCQV2Project p;
    // The '#' flag keeps the point after 12 with no decimals, and GetVarStr then removes it.
    ASSERT_TRUE(p.SetVarFormat('X', "%#5.0f"));
    EXPECT_EQ(p.GetVarStr(12.0f, 'X'), "12");
}

TEST(Project, VelocityBounds)
{
    TCQV2Project p;
    // Both bounds 0: a positive minimum is never below 0, only VMax grows.
    EXPECT_TRUE(p.UpdateVelBounds(1.5f, 6.0f));
    // VMin stays 0 while VMax rises from 0 to 6.
    EXPECT_EQ(p.VelBounds, FPoint(0.0f, 6.0f));
    p.VelBounds = FPoint(2.0f, 6.0f);
    // A zero minimum never lowers VMin, and 5 does not exceed VMax 6.
    EXPECT_FALSE(p.UpdateVelBounds(0.0f, 5.0f));
    // A negative minimum is ignored, and a maximum equal to VMax is no change.
    EXPECT_FALSE(p.UpdateVelBounds(-1.0f, 6.0f));
    // 1 is positive and below VMin 2, so VMin drops to 1 while VMax 6 stays.
    EXPECT_TRUE(p.UpdateVelBounds(1.0f, 5.0f));
    EXPECT_EQ(p.VelBounds, FPoint(1.0f, 6.0f));
    // The bounds are inclusive: 1 equals VMin.
    EXPECT_TRUE(p.IsVValid(1.0f));
    EXPECT_FALSE(p.IsVValid(6.5f));
    EXPECT_EQ(p.TrimVelocity(7.0f), 6.0f);
    // 0.5 lies below VMin and is raised to 1.
    EXPECT_EQ(p.TrimVelocity(0.5f), 1.0f);
    p.VelBounds = FPoint(5.0f, 3.0f); // inverted: VMin wins
    // 4 is first cut to VMax 3, then raised to VMin 5.
    EXPECT_EQ(p.TrimVelocity(4.0f), 5.0f);
}

TEST(Project, KindAndFlags)
{
    TCQV2Project p;
    p.Kind = pkModelling;
    EXPECT_FALSE(p.IsInvProj());
    p.Kind = pkRZStudy;
    EXPECT_TRUE(p.IsRZProblem());
    EXPECT_FALSE(p.IsFAProblem());
    // The unnamed bit 0x80 survives both setters: 0x80 | 0x01 | 0x02 is 0x83.
    p.Flags = 0x80;
    p.SetVorlen(true);
    p.Set2DProfiling(true);
    EXPECT_EQ(p.Flags, 0x83);
    p.SetVorlen(false);
    EXPECT_FALSE(p.AreDataFromVorlen());
    EXPECT_TRUE(p.Is2DProfiling());
    // Clearing Vorlen removes only 0x01.
    EXPECT_EQ(p.Flags, 0x82);
}

TEST(ProjectFile, FileNames)
{
    EXPECT_EQ(GetProjFileName(pkModelling), "\\qv2pj.mod");
    EXPECT_EQ(GetProjFileName(pkFATomography), "\\qv2pj.ifa");
    EXPECT_EQ(GetProjFileName(pkRZStudy), "\\qv2pj.irz");
    EXPECT_EQ(GetProjFileName(pkNone), "");
    std::string file = "x";
    // A folder with no project file yields pkNone and clears the name passed in.
    EXPECT_EQ(GetQV2ProjFile(qvtest::MakeTempDir(), file), pkNone);
    EXPECT_EQ(file, "");
}

TEST(ProjectFile, SavesKeysInOrderAndLoadsBack)
{
    const std::string dir = qvtest::MakeTempDir("proj");
    TCQV2Project p = ValidProject(dir);
    p.Source = "\"model.vft\"";
    p.Impex = "/data/impex";
    ASSERT_TRUE(p.Save());
    const std::string file = dir + "/qv2pj.ifa";
    const std::vector<std::string> lines = Lines(qvtest::ReadFile(file));
    const std::vector<std::string> order = {"Kind",   "Model", "Flags", "VorlenIMap", "Source",
                                            "Impex",  "GLeft", "GTop",  "GRight",     "GBot",
                                            "XFmt",   "ZFmt",  "TFmt",  "VFmt",       "ScaleX",
                                            "ScaleZ", "VMin",  "VMax",  "XRes",       "ZRes"};
    // The file holds one section header plus the 20 keys and nothing else.
    ASSERT_EQ(lines.size(), order.size() + 1);
    EXPECT_EQ(lines[0], "[QV2PROJ]");
    // The text before each '=' is the key, and the keys stand in Save's fixed order.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find('=')), order[i]);
    // Source keeps its quotes as plain text.
    EXPECT_EQ(lines[5], "Source=\"model.vft\"");
    // 500 in Z's "%6.3f" reads back exactly, so the format's text is kept.
    EXPECT_EQ(lines[8], "GTop=500.000");

    TCQV2Project q;
    ASSERT_TRUE(q.Load(dir));
    EXPECT_EQ(q.Kind, pkFATomography);
    // A folder with no dot names and no trailing separator is kept exactly as given.
    EXPECT_EQ(q.ProjectDir, dir);
    EXPECT_EQ(q.ModelRect, p.ModelRect);
    EXPECT_EQ(q.VelBounds, p.VelBounds);
    EXPECT_EQ(q.Resolution, p.Resolution);
    EXPECT_EQ(q.Impex, p.Impex);
    // Load rebuilds the hints from the formats it read.
    EXPECT_EQ(q.HintXZV, "X = %7.3f\nZ = %6.3f\nV = %5.2f");
    EXPECT_EQ(q.HintXT, "X = %7.3f\nT = %6.3f");
    // A copy carries the hint strings along.
    const TCQV2Project copy(q);
    EXPECT_EQ(copy.HintXZV, q.HintXZV);
}

TEST(ProjectFile, ScaleFactorsSurviveUnchanged)
{
    const std::string dir = qvtest::MakeTempDir("scale");
    // The range limits 0.000009 and 110000 are included, together with negative, recurring and
    // many-digit values.
    for (float s : {2.5f, 0.5f, 1000.0f, 0.000009f, 110000.0f, -3.75f, 1.0f / 3.0f, 12345.678f}) {
        TCQV2Project p = ValidProject(dir);
        p.Scale = FPoint(s, -s);
        ASSERT_TRUE(p.Save());
        TCQV2Project q;
        ASSERT_TRUE(q.Load(dir)) << s;
        // Exact equality holds because the scale is written as its shortest round-trip text.
        EXPECT_EQ(q.Scale.x, s);
        EXPECT_EQ(q.Scale.y, -s);
    }
}

TEST(ProjectFile, VelocityBoundsAreWrittenOutwardInTheVFormat)
{
    const std::string dir = qvtest::MakeTempDir("vel");
    TCQV2Project p = ValidProject(dir);
    ASSERT_TRUE(p.SetVarFormat('T', "%8.5f")); // the time format must not matter
    p.VelBounds = FPoint(1.23456f, 4.56001f);
    ASSERT_TRUE(p.Save());
    auto keys = Keys(dir + "/qv2pj.ifa");
    // 1.23456 rounds to 123 hundredths, and "1.23" is already below it, so it is written
    // unchanged.
    EXPECT_EQ(keys["VMin"], "1.23");
    // 4.56001 rounds to "4.56", which lies below it, so one step up gives "4.57".
    EXPECT_EQ(keys["VMax"], "4.57");

    // Bounds that are already on the format's grid stay where they are, save after save.
    for (float v : {1.1f, 1.11f, 2.7f, 6.0f, 0.3f}) {
        p.VelBounds = FPoint(v, v);
        // Three save and load rounds show that the bounds do not creep outward with each save.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(p.Save());
            TCQV2Project q;
            ASSERT_TRUE(q.Load(dir));
            // Each bound stays on its side of v and within float noise of it.
            EXPECT_LE(q.VelBounds.x, v);
            EXPECT_GE(q.VelBounds.y, v);
            EXPECT_NEAR(q.VelBounds.x, v, 1e-6f);
            EXPECT_NEAR(q.VelBounds.y, v, 1e-6f);
            p.VelBounds = q.VelBounds;
        }
    }

    // Every velocity of a model inside the bounds is still inside after a reload.
    for (float lo = 0.5f, hi = 0.6f; lo < 8.0f; lo += 0.371f, hi += 0.473f) {
        // The bounds mostly fall off the two-decimal grid, and hi grows faster than lo.
        p.VelBounds = FPoint(lo, hi);
        ASSERT_TRUE(p.Save());
        TCQV2Project q;
        ASSERT_TRUE(q.Load(dir));
        // Both ends stay valid only because VMin was rounded down and VMax up.
        EXPECT_TRUE(q.IsVValid(lo)) << lo;
        EXPECT_TRUE(q.IsVValid(hi)) << hi;
    }
}

TEST(ProjectFile, ResolutionIsNeverWrittenAsZero)
{
    const std::string dir = qvtest::MakeTempDir("res");
    TCQV2Project p = ValidProject(dir); // resolution format %7.4f
    // 0.00002 shows as "0.0000" with four decimals, which would read back as 0.
    p.Resolution = FPoint(0.00002f, 0.5f);
    ASSERT_TRUE(p.Save());
    auto keys = Keys(dir + "/qv2pj.ifa");
    EXPECT_EQ(keys["ZRes"], "0.5000");
    // XRes is therefore written in full rather than in the format.
    EXPECT_NE(keys["XRes"], "0.0000");
    TCQV2Project q;
    ASSERT_TRUE(q.Load(dir));
    // The full text reads back to the very same float.
    EXPECT_EQ(q.Resolution.x, 0.00002f);
}

// The model rectangle reads back exactly: a side that its format shows exactly keeps the
// format's text, any other is written in full, so that a rectangle narrower than one format
// step is never saved empty (such a project would never load again).
TEST(ProjectFile, ModelRectangleReadsBackExactly)
{
    const std::string dir = qvtest::MakeTempDir("rect");
    struct Case {
        const char* xfmt;
        const char* zfmt;
        float side[4];        // left, top, right, bottom
        const char* texts[4]; // GLeft, GTop, GRight, GBot as written
    };
    const Case cases[] = {
        {"%8.0f", "%7.3f", {0.0f, 500.0f, 0.4f, 0.0f}, {"0", "500.000", "0.4", "0.000"}},
        {"%7.3f", "%8.2f", {0.0f, 0.0001f, 1000.0f, 0.0f}, {"0.000", "0.0001", "1000.000", "0.00"}},
        {"%8.0f", "%8.0f", {1000.25f, 0.75f, 1000.5f, 0.5f}, {"1000.25", "0.75", "1000.5", "0.5"}},
        {"%7.3f",
         "%7.3f",
         {1e-7f, 3e-7f, 2e-7f, 1e-7f},
         {"0.0000001", "0.0000003", "0.0000002", "0.0000001"}},
        {"%8.0f",
         "%6.1f",
         {123456.7f, -0.1f, 123456.8f, -0.3f},
         {"123456.7", "-0.1", "123456.8", "-0.3"}},
        {"%7.2f",
         "%7.2f",
         {-12.25f, 7.5f, 100.125f, -3.5f},
         {"-12.25", "7.50", "100.125", "-3.50"}},
        {"%d", "%d", {-3.0f, 2.0f, -2.5f, 1.0f}, {"-3", "2", "-2.5", "1"}},
    };
    // In the first case, 0.4 in "%8.0f" would read back as 0 and equal the left side, so it is
    // written in full. 0 and 500 read back exactly and keep their formats.
    for (const Case& c : cases) {
        TCQV2Project p = ValidProject(dir);
        ASSERT_TRUE(p.SetVarFormat('X', c.xfmt)) << c.xfmt;
        ASSERT_TRUE(p.SetVarFormat('Z', c.zfmt)) << c.zfmt;
        p.ModelRect = BCFRect(c.side[0], c.side[1], c.side[2], c.side[3]);
        // With "%d" on both axes, only -2.5 would be rounded, so only that side is written in
        // full.
        ASSERT_TRUE(p.Save());
        auto keys = Keys(dir + "/qv2pj.ifa");
        const char* names[] = {"GLeft", "GTop", "GRight", "GBot"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(keys[names[i]], c.texts[i]) << names[i] << " " << c.xfmt << " " << c.zfmt;
        TCQV2Project q;
        ASSERT_TRUE(q.Load(dir)) << c.side[0] << ".." << c.side[2] << " x " << c.side[3] << ".."
                                 << c.side[1];
        // The loaded rectangle equals the saved one bit for bit.
        EXPECT_EQ(q.ModelRect, p.ModelRect);
        // Saved again, the same file.
        const std::string first = qvtest::ReadFile(dir + "/qv2pj.ifa");
        ASSERT_TRUE(q.Save());
        // A second save from the loaded object writes the same bytes, so the texts are stable
        // across saves.
        EXPECT_EQ(qvtest::ReadFile(dir + "/qv2pj.ifa"), first);
    }
}

TEST(ProjectFile, NumbersAreWrittenWithTheFullStop)
{
    const std::string dir = qvtest::MakeTempDir("stop");
    TCQV2Project p = ValidProject(dir);
    p.ModelRect = BCFRect(-12.25f, 7.5f, 100.125f, -3.5f);
    p.Scale = FPoint(0.25f, 2.5f);
    ASSERT_TRUE(p.Save());
    auto keys = Keys(dir + "/qv2pj.ifa");
    // -12.25 in X's "%7.3f" is exact, so the format's text stands.
    EXPECT_EQ(keys["GLeft"], "-12.250");
    EXPECT_EQ(keys["GBot"], "-3.500");
    // Scale is written as shortest text, not in any variable format.
    EXPECT_EQ(keys["ScaleX"], "0.25");
    EXPECT_EQ(keys["ScaleZ"], "2.5");
    // VMin 1.5 is on V's grid and keeps its "%5.2f" text.
    EXPECT_EQ(keys["VMin"], "1.50");
    EXPECT_EQ(keys["XRes"], "0.50000"); // height 11: five decimals
}

// A pipe or a device in the project file's place is neither waited on nor read, nor written:
// the load and the save fail with the refusal that names the file, and it stays in its place.
TEST(ProjectFile, AProjectFileThatIsNoPlainFileIsRefusedByNameNeverWaitedOn)
{
    // Each kind of non-plain file in the support list is tried in a folder of its own.
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const std::string dir = qvtest::MakeTempDir("notplain");
        const std::string file = dir + "/qv2pj.ifa";
        TCQV2Project p = ValidProject(dir);
        // The folder holds a real project before its file is replaced.
        ASSERT_TRUE(p.Save());
        qvtest::PutNotPlainFile(file, c.link);
        const std::string refusal = qvos::NodeFileNotPlainText(file, c.link);
        // The load must overwrite this value.
        std::string why = "stale";
        {
            const qvtest::PipeWatch watch(file, std::chrono::seconds(10));
            // FileExists sees no regular file, so Load takes the no-file path. It fills why from
            // NodeFileRefusal of the project file names in kind order, up to the first one that
            // gives a refusal.
            EXPECT_FALSE(TCQV2Project().Load(dir, &why));
            EXPECT_FALSE(watch.LetAReaderGo()) << "the load waited on the pipe";
        }
        // The first refusal found is the one for the replaced .ifa file.
        EXPECT_EQ(why, refusal);
        EXPECT_EQ(ProjectReadText("Error reading project file.", why),
                  "Error reading project file.\n" + refusal);
        {
            const qvtest::PipeWatch watch(file, std::chrono::seconds(10),
                                          qvtest::PipeWatch::Waiter::kWriter);
            // Save reaches the same file through its IniError path and reports the same refusal.
            EXPECT_FALSE(p.Save(&why));
            EXPECT_FALSE(watch.LetAWriterGo()) << "the save waited on the pipe";
        }
        EXPECT_EQ(why, refusal);
        struct stat st {
        };
        // lstat looks at the entry itself: a link must still be a link, and anything else must not
        // be one.
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
    }
    // A plain file that does not make a project is no refusal: the text stands alone.
    const std::string dir = qvtest::MakeTempDir("plain");
    // Kind 0 in an .ifa file does not match the file's kind, so the load fails on content alone.
    qvtest::WriteFile(dir + "/qv2pj.ifa", "[QV2PROJ]\r\nKind=0\r\n");
    std::string why = "stale";
    EXPECT_FALSE(TCQV2Project().Load(dir, &why));
    // A plain file gives no refusal, so the stale text is cleared.
    EXPECT_EQ(why, "");
    EXPECT_EQ(ProjectReadText("Error reading project file.", why), "Error reading project file.");
}

TEST(ProjectFile, LoadChecks)
{
    const std::string dir = qvtest::MakeTempDir("checks");
    const std::string file = dir + "/qv2pj.ifa";
    struct Case {
        const char* key;
        const char* value;
        bool valid;
    };
    // Kinds 0 and 2 are real kinds but not that of an .ifa file, and 257 reads as pkNone. Scale
    // limits are inclusive, and "abc" reads as 0. Only f and d formats pass, and a zero or missing
    // resolution fails. GLeft 1000 equals GRight and GTop 0 equals GBot, so the rectangle is
    // empty. Flags 1 sets Vorlen without a map.
    const Case cases[] = {
        {"Kind", "1", true},         {"Kind", "0", false},         {"Kind", "2", false},
        {"Kind", "-1", false},       {"Kind", "257", false},       {"ScaleX", "0.000008", false},
        {"ScaleX", "120000", false}, {"ScaleX", "0.000009", true}, {"ScaleX", "110000", true},
        {"ScaleZ", "-110000", true}, {"ScaleZ", "0", false},       {"ScaleZ", "abc", false},
        {"XFmt", "7.3f", false},     {"XFmt", "%5d", true},        {"TFmt", "", false},
        {"VFmt", "%5.2f%s", false},  {"ZFmt", "%6.3e", false},     {"XRes", "0", false},
        {"ZRes", "", false},         {"GLeft", "1000", false},     {"GTop", "0", false},
        {"VMin", "9", true}, // bounds are not validated
        {"Flags", "1", false},       {"Flags", "2", true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid save with one key replaced.
        ASSERT_TRUE(ValidProject(dir).Save());
        SetKey(file, c.key, c.value);
        TCQV2Project q;
        EXPECT_EQ(q.Load(dir), c.valid) << c.key << "=" << c.value;
    }
    // The Vorlen flag needs a map; without the flag an empty map is fine.
    TCQV2Project v = ValidProject(dir);
    v.SetVorlen(true);
    ASSERT_TRUE(v.Save());
    TCQV2Project q;
    // The Vorlen flag with an empty map fails the load.
    EXPECT_FALSE(q.Load(dir));
    v.VorlenIMap = "/vorlen/line7/map";
    ASSERT_TRUE(v.Save());
    // With a map, the same project loads and the map comes back.
    EXPECT_TRUE(q.Load(dir));
    EXPECT_EQ(q.VorlenIMap, "/vorlen/line7/map");
}

TEST(ProjectFile, ModellingFileWinsOverFirstArrival)
{
    const std::string dir = qvtest::MakeTempDir("both");
    ASSERT_TRUE(ValidProject(dir, pkFATomography).Save());
    ASSERT_TRUE(ValidProject(dir, pkModelling).Save());
    std::string file;
    // Both files exist, and the modelling file is looked for first.
    EXPECT_EQ(GetQV2ProjFile(dir, file), pkModelling);
    EXPECT_EQ(file, dir + "/qv2pj.mod");
    TCQV2Project q;
    ASSERT_TRUE(q.Load(dir));
    EXPECT_EQ(q.Kind, pkModelling);
}

TEST(ProjectFile, RefusedLoadOfAMissingFileChangesNothing)
{
    TCQV2Project q;
    q.ProjectDir = "/keep";
    EXPECT_FALSE(q.Load(qvtest::MakeTempDir("none")));
    // Load returns before ProjectDir is assigned when no project file is found.
    EXPECT_EQ(q.ProjectDir, "/keep");
}

TEST(ProjectFile, SaveRefusesALineBreakInAText)
{
    const std::string dir = qvtest::MakeTempDir("nl");
    TCQV2Project p = ValidProject(dir);
    p.Impex = "/impex";
    ASSERT_TRUE(p.Save());
    p.Impex = "a\nKind=0";
    p.Scale = FPoint(2.0f, 2.0f);
    // The Impex value would add a line and a second Kind key, so Save fails and its reason
    // mentions the line break.
    EXPECT_FALSE(p.Save());
    std::string error;
    EXPECT_FALSE(p.Save(&error));
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
    TCQV2Project q;
    ASSERT_TRUE(q.Load(dir)); // the old file is whole
    EXPECT_EQ(q.Impex, "/impex");
    // The scale changed along with the refused save is not written either, because the whole
    // update was refused.
    EXPECT_EQ(q.Scale, FPoint(1.0f, 1.0f));
}
