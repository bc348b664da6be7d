// The grid display settings without the dialog: Init, Load and Save of section "GRID".
#include "display/gridmanager/grid_manager.h"

#include "foundation/settings/ini_file.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

// Each test gets a project with bounds 1500 to 6000 and format "%7.1f", and a temp folder holding
// the settings file.
class GridManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        project.VelBounds = FPoint(1500.0f, 6000.0f);
        ASSERT_TRUE(project.SetVarFormat('V', "%7.1f"));
        folder = qvtest::MakeTempDir("node");
    }

    // Load and Save work on local2.set inside the folder they are given.
    std::string SettingsPath() const { return folder + "/local2.set"; }

    // The spectrum a manager of this project loads from a "GRID" section without "VSpect".
    TCSpectrum DefaultSpectrum()
    {
        // A folder that does not exist has no "VSpect" to read, so the spectrum is built from the
        // project's bounds and format.
        TCGridManager m;
        m.Init(&project, nullptr, nullptr);
        m.Load(folder + "/none");
        return m.Spectrum;
    }

    TCQV2Project project;
    std::string folder;
};

TEST_F(GridManagerTest, LoadWithoutTheSectionGivesTheDefaultsAndTheProjectsSpectrum)
{
    // Only another section is present; every field set away from its default below is reset by
    // Load.
    qvtest::WriteFile(SettingsPath(), "[OTHER]\r\nLines=0\r\n");
    TCGridManager m;
    m.Lines = m.Cell = m.Horzn = false;
    m.LColor = m.CColor = 1;
    m.Space = 9;
    m.Init(&project, nullptr, nullptr);
    m.Load(folder);

    EXPECT_TRUE(m.Lines);
    EXPECT_TRUE(m.Cell);
    EXPECT_TRUE(m.Horzn);
    EXPECT_EQ(m.LColor, 8421504);
    EXPECT_EQ(m.CColor, 10198015);
    EXPECT_EQ(m.Space, 2);
    EXPECT_FALSE(m.HorEditing);
    EXPECT_EQ(m.RequestedHLine, 0);

    // The expected spectrum is one built over the project's bounds with its format.
    TCSpectrum expected;
    expected.SetFmtStr("%7.1f");
    ASSERT_TRUE(expected.SetSpectrum(1500.0f, 6000.0f));
    EXPECT_EQ(m.GetVMin(), 1500.0f);
    EXPECT_EQ(m.GetVMax(), 6000.0f);
    EXPECT_EQ(m.Spectrum.Points, expected.Points);
    EXPECT_EQ(m.Spectrum.Mode, 0);
    EXPECT_EQ(m.Spectrum.FmtStr, "%-7.1f");
    EXPECT_EQ(m.Spectrum.Caption, "Velocity");
}

TEST_F(GridManagerTest, AStoredSpaceIsBoundedAsTheDialogBoundsIt)
{
    // Space is held to 0 through 30: -150 gives 0, 31 gives 30, 70000 gives 30.
    const std::pair<const char*, int> cases[] = {
        {"-150", 0}, {"0", 0}, {"17", 17}, {"30", 30}, {"31", 30}, {"70000", 30}, {"-70000", 0},
    };
    for (const auto& [text, space] : cases) {
        qvtest::WriteFile(SettingsPath(), std::string("[GRID]\r\nSpace=") + text + "\r\n");
        TCGridManager m;
        m.Init(&project, nullptr, nullptr);
        m.Load(folder);
        EXPECT_EQ(m.Space, space) << text;
    }
}

TEST_F(GridManagerTest, AVSpectThatIsNoSpectrumActsAsAnEmptyOne)
{
    const std::string expected = DefaultSpectrum().SpectToFullStr();
    // An empty string, text with no fields, too few fields, a bad format, reversed bounds or a
    // single point all fall back to the default spectrum.
    for (const char* text :
         {"", "garbage", "1500;6000", "1500;6000;%q;Velocity;0,0-255,1000000-65280",
          "6000;1500;%7.1f;Velocity;0,0-255,1000000-65280", "1500;6000;%7.1f;Velocity;9"}) {
        qvtest::WriteFile(SettingsPath(), std::string("[GRID]\r\nVSpect=") + text + "\r\n");
        TCGridManager m;
        m.Init(&project, nullptr, nullptr);
        m.Load(folder);
        EXPECT_EQ(m.Spectrum.SpectToFullStr(), expected) << text;
    }
}

TEST_F(GridManagerTest, ALoadedSpectrumTakesTheProjectsVelocityFormat)
{
    // Lower-case section and key names are still read, and the stored "%9.4f" gives way to the
    // project's format.
    qvtest::WriteFile(SettingsPath(), "[grid]\r\nvspect=2000;5000;%9.4f;V;1,0-255,500000-65280,"
                                      "1000000-16711680\r\n");
    TCGridManager m;
    m.Init(&project, nullptr, nullptr);
    m.Load(folder);
    EXPECT_EQ(m.GetVMin(), 2000.0f);
    EXPECT_EQ(m.GetVMax(), 5000.0f);
    EXPECT_EQ(m.Spectrum.Mode, 1);
    EXPECT_EQ(m.Spectrum.Points.size(), 3u);
    EXPECT_EQ(m.Spectrum.FmtStr, "%-7.1f");
}

TEST_F(GridManagerTest, SaveThenLoadKeepsTheSixSettingsAndTheSpectrumButNotTheRequests)
{
    TCGridManager m;
    m.Init(&project, nullptr, nullptr);
    m.Load(folder);
    m.Lines = false;
    m.Horzn = false;
    m.LColor = 255;
    m.CColor = 65280;
    m.Space = 7;
    m.HorEditing = true;
    m.AddHor(5);
    ASSERT_TRUE(m.Spectrum.SetSpectrum(2000.0f, 5000.0f));
    m.Spectrum.Mode = 1;
    m.Spectrum.SetBaseClr(2, 0x123456);
    m.Save(folder);

    const qvset::IniFile ini(SettingsPath());
    // Save writes seven keys in this order; HorEditing and RequestedHLine are not saved, so they
    // come back as false and 0.
    EXPECT_EQ(ini.ReadSection("GRID"), (std::vector<std::string>{"Lines", "Cell", "Horzn", "LColor",
                                                                 "CColor", "Space", "VSpect"}));
    EXPECT_EQ(ini.ReadString("GRID", "Lines", ""), "0");
    EXPECT_EQ(ini.ReadString("GRID", "Cell", ""), "1");
    const std::string written = ini.ReadString("GRID", "VSpect", "");
    EXPECT_EQ(written, m.Spectrum.SpectToFullStr());

    TCGridManager back;
    back.Init(&project, nullptr, nullptr);
    back.Load(folder);
    EXPECT_FALSE(back.Lines);
    EXPECT_TRUE(back.Cell);
    EXPECT_FALSE(back.Horzn);
    EXPECT_EQ(back.LColor, 255);
    EXPECT_EQ(back.CColor, 65280);
    EXPECT_EQ(back.Space, 7);
    EXPECT_EQ(back.Spectrum.SpectToFullStr(), written);
    EXPECT_FALSE(back.HorEditing);
    EXPECT_EQ(back.RequestedHLine, 0);

    // The file's other sections stay.
    qvset::IniFile other(SettingsPath());
    // A section written between two saves survives the second one.
    other.WriteString("RB", "Drag", "3");
    back.Save(folder);
    EXPECT_EQ(qvset::IniFile(SettingsPath()).ReadString("RB", "Drag", ""), "3");
}

TEST_F(GridManagerTest, InitWithNullListsKeepsTheEarlierOnes)
{
    HorVect horizons;
    TCQV2Waves waves;
    TCQV2Project second = project;
    TCGridManager m;
    m.Init(&project, &horizons, &waves);
    // Null lists keep the earlier pointers while the project is replaced, and the spectrum takes
    // its format and caption from the new project.
    m.Init(&second, nullptr, nullptr);
    EXPECT_EQ(m.Project(), &second);
    EXPECT_EQ(m.Horizons(), &horizons);
    EXPECT_EQ(m.Waves(), &waves);
    EXPECT_EQ(m.Spectrum.FmtStr, "%-7.1f");
    EXPECT_EQ(m.Spectrum.Caption, "Velocity");
}

TEST_F(GridManagerTest, ASettingsFileThatCannotBeWrittenRaisesAndStaysWhole)
{
    TCGridManager m;
    m.Init(&project, nullptr, nullptr);
    // A folder that does not exist raises IniError rather than failing silently.
    EXPECT_THROW(m.Save(folder + "/no such folder"), qvset::IniError);

    const std::string old = "[RB]\r\nDrag=3\r\n[GRID]\r\nLines=0\r\n";
    qvtest::WriteFile(SettingsPath(), old);
    m.Load(folder);
    {
        // The size limit makes the write fail part way, and the old file content must come through
        // unchanged.
        const qvtest::FileSizeLimit limit(old.size() + 8);
        EXPECT_THROW(m.Save(folder), qvset::IniError);
    }
    EXPECT_EQ(qvtest::ReadFile(SettingsPath()), old);
}

} // namespace
