#include "model/project/srt_record.h"

#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace
{

// A table record as the table layer gives it: fields by name.
struct FakeDataset {
    // Holds every field as a double; AsInteger truncates it.
    struct Field {
        double v;
        std::int64_t AsInteger() const { return static_cast<std::int64_t>(v); }
        double AsFloat() const { return v; }
    };
    std::map<std::string, double> values;
    Field FieldByName(const std::string& name) const
    {
        auto it = values.find(name);
        if (it == values.end())
            throw std::out_of_range(name);
        return Field{it->second};
    }
};

// RayNum stays 0, since neither line format uses it.
TCSRTRec Sample()
{
    TCSRTRec r;
    r.SrcNum = 1;
    r.SrcX = 100.0;
    r.SrcZ = 5.5;
    r.RcvNum = 12;
    r.RcvX = 150.25;
    r.RcvZ = 6.0;
    r.ObsTime = 0.0625;
    r.Wave = 10;
    return r;
}

} // namespace

TEST(SRTRecord, SR0Line)
{
    const TCQV2Project p;
    // Each field is right-aligned in 10 columns, and the project prints coordinates with three
    // decimals.
    EXPECT_EQ(Sample().GetAsSR0String(p, 10),
              "         1   100.000     5.500        12   150.250     6.000");
}

TEST(SRTRecord, LongFieldsStaySeparated)
{
    const TCQV2Project p;
    TCSRTRec r = Sample();
    r.SrcX = 123456.5;
    // At width 6, "123456.500" overflows its field but still keeps one blank before it.
    EXPECT_EQ(r.GetAsSR0String(p, 6), "     1 123456.500 5.500    12 150.250 6.000");
}

TEST(SRTRecord, SRTLineEndsWithTimeWaveAndAmplitude)
{
    const TCQV2Project p;
    // The SR0 part stays at width 10 even though width is 8, and 0.0625 is shown as 0.062.
    EXPECT_EQ(Sample().GetAsSRTString(p, 8),
              "         1   100.000     5.500        12   150.250     6.000"
              "   0.062      10     0.0");
}

TEST(SRTRecord, FillFromARecord)
{
    FakeDataset ds;
    ds.values = {{"FNs", 3},   {"FXs", 10.5}, {"FZs", -2.25}, {"FNr", 4},  {"FXr", 20.125},
                 {"FZr", 1.0}, {"FR", 77},    {"FW", 21},     {"FTo", 0.4}};
    TCSRTRec r;
    // Wave and ObsTime are preset so the geometry-only Fill can show it leaves them alone.
    r.Wave = 9;
    r.ObsTime = 1.5;
    r.Fill(ds, true);
    EXPECT_EQ(r.SrcNum, 3);
    EXPECT_EQ(r.SrcX, 10.5);
    EXPECT_EQ(r.SrcZ, -2.25);
    EXPECT_EQ(r.RcvNum, 4);
    EXPECT_EQ(r.RcvX, 20.125);
    EXPECT_EQ(r.RayNum, 77);
    EXPECT_EQ(r.Wave, 9);
    EXPECT_EQ(r.ObsTime, 1.5);
    r.Fill(ds, false);
    EXPECT_EQ(r.Wave, 21);
    EXPECT_EQ(r.ObsTime, 0.4);
    ds.values.erase("FTo");
    // Without "FTo", the non-geometry Fill fails with the dataset's exception.
    EXPECT_THROW(r.Fill(ds, false), std::out_of_range);
}

TEST(SRTRecord, ImportInformation)
{
    const std::string node = qvtest::MakeTempDir("node");
    std::string module = "x", source = "y";
    // With no settings file, Load returns false and still empties module and source.
    EXPECT_FALSE(LoadImportInfo(node, module, source));
    EXPECT_EQ(module, "");
    EXPECT_EQ(source, "");

    // Other sections of the node settings stay as they were.
    qvtest::WriteFile(node + "/local2.set", "[GRID]\r\nShow=1\r\n");
    ASSERT_TRUE(SaveSRImportInfo(node, "FARN", "line7.srt"));
    ASSERT_TRUE(LoadImportInfo(node, module, source));
    EXPECT_EQ(module, "FARN");
    EXPECT_EQ(source, "line7.srt");
    // With no note, no "Note" key is written, and the new section is appended after GRID.
    EXPECT_EQ(qvtest::ReadFile(node + "/local2.set"),
              "[GRID]\r\nShow=1\r\n[SRIMPORT]\r\nModule=FARN\r\nSource=line7.srt\r\n");
    // A line break in the source fails both with and without an error pointer.
    EXPECT_FALSE(SaveSRImportInfo(node, "FARN", "two\nlines"));
    std::string error;
    EXPECT_FALSE(SaveSRImportInfo(node, "FARN", "two\nlines", &error));
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
}
