// The project dialog's rules without the dialog: sliders, masks, the OK checks in their order,
// the Vorlen line arrival maps and the folder lists.
#include "projectmanager/managerdialogs/project_setup.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// An input that passes every check: a new project "Line7" whose folder is not in the work folder,
// a built model, four masks with a decimal point, and a velocity interval 1500 .. 3000 equal to
// Known, so nothing is narrowed.
TProjectOkInput GoodInput(const std::string& work)
{
    TProjectOkInput in;
    in.NewProject = true;
    in.Name = "Line7";
    in.Impex = work;
    in.ModelBuilt = true;
    in.Masks = {"9999.9", "999.99", "99.999", "9999.99"};
    in.WorkFolder = work;
    in.Vmin = "1500.00";
    in.Vmax = "3000.00";
    in.Known = FPoint(1500, 3000);
    return in;
}

} // namespace

TEST(ProjectSetup, SlidersOfAThousandMetresAndFiveMetreCells)
{
    // c = 0.00001 × 1000 = 0.01; m = min(100 × 0.01, 5) = 1; r = min(40 × 0.01, 5) = 0.4.
    const TResolutionAxis a = ResolutionAfterModel(1000, 5);
    EXPECT_DOUBLE_EQ(a.C, 0.01);
    EXPECT_DOUBLE_EQ(a.M, 1);
    EXPECT_DOUBLE_EQ(a.R, 0.4);
    const TSliderSetup s = SetupSlider(a);
    EXPECT_EQ(s.Max, 20);
    // Between 2c = 0.02 and m = 1 each of the 20 steps is 0.049, and r lies about 7.76 steps up;
    // the bar sits at 8, so reading it back gives 0.412 rather than 0.4.
    EXPECT_EQ(s.Position, 8);
    EXPECT_TRUE(s.Enabled);
    // 2c = 0.02 has its first significant digit in the second place, plus one decimal: "0.020"; m
    // = 1 needs none, plus one: "1.0".
    EXPECT_EQ(s.ResLabel, "0.020");
    EXPECT_EQ(s.MaxLabel, "1.0");
    EXPECT_NEAR(SliderResolution(a, s.Position, s.Max), 0.412, 1e-12);
    EXPECT_DOUBLE_EQ(SliderResolution(a, 0, s.Max), 0.02);
    EXPECT_DOUBLE_EQ(SliderResolution(a, 20, s.Max), 1);
}

TEST(ProjectSetup, ASliderThatCannotMoveRepeatsTheComputationLabel)
{
    // Cells barely wider than two computation steps: m / c = 3, so one position only.
    const TResolutionAxis a = ResolutionAfterModel(1000, 0.03);
    // m = min(1, 0.03) = 0.03, only three computation steps.
    const TSliderSetup s = SetupSlider(a);
    EXPECT_EQ(s.Max, 1);
    EXPECT_EQ(s.Position, 0);
    EXPECT_FALSE(s.Enabled);
    EXPECT_EQ(s.MaxLabel, s.ResLabel);
    EXPECT_DOUBLE_EQ(SliderResolution(a, 0, 1), 0.02);
    // Cells smaller than two steps still give a bar of one position.
    EXPECT_EQ(SetupSlider(ResolutionAfterModel(1000, 0.01)).Max, 1);
}

TEST(ProjectSetup, MaskChecks)
{
    EXPECT_EQ(CheckAxisMask("", true, 0.4, 0, 1000), "Required field is empty.");
    EXPECT_EQ(CheckAxisMask("", false, 0, 0, 0), "Required field is empty.");
    // A mask with no decimals cannot show a resolution of 0.4; with one decimal it can, and a
    // resolution of 2 needs none.
    EXPECT_EQ(CheckAxisMask("99999.", true, 0.4, 0, 1000),
              "Format does not match physical resolution value.");
    EXPECT_EQ(CheckAxisMask("9999.9", true, 0.4, 0, 1000), "");
    EXPECT_EQ(CheckAxisMask("9999.", true, 2, 0, 1000), "");
    // The bound −100000 written with this mask's five decimals is refused.
    EXPECT_EQ(CheckAxisMask("99.99999", true, 0.4, -100000, 1000),
              "String representation of model bound contains more than 7 decimal digits.");
    // Width is every character of the mask (seven), decimals those after the point (two).
    EXPECT_EQ(MaskFormat("9999.99"), "%7.2f");
    EXPECT_EQ(MaskText(1500, "9999.99"), "1500.00");
    // The exactly representable −0.25 rounds to "-0.2" with one decimal, and the leading blank of
    // the five-wide field is trimmed.
    EXPECT_EQ(MaskText(-0.25, "999.9"), "-0.2");
    EXPECT_TRUE(MaskKeyAllowed('9'));
    EXPECT_TRUE(MaskKeyAllowed('.'));
    EXPECT_TRUE(MaskKeyAllowed('\b'));
    EXPECT_FALSE(MaskKeyAllowed('8'));
    // Only '.' is taken as the decimal separator; a comma is refused like any digit other than 9.
    EXPECT_FALSE(MaskKeyAllowed(','));
}

TEST(ProjectSetup, OkChecksInTheirOrder)
{
    const std::string work = qvtest::MakeTempDir("work");
    EXPECT_TRUE(CheckProjectOk(GoodInput(work)).Ok());

    struct Case {
        const char* name;
        void (*change)(TProjectOkInput&);
        const char* message;
        int page;
    };
    // Each case breaks one thing of an input that otherwise passes, so the message and page are
    // those of that check alone.
    const Case cases[] = {
        {"no name", [](TProjectOkInput& in) { in.Name.clear(); }, "Required field is empty.",
         ppFolders},
        {"no map", [](TProjectOkInput& in) { in.Vorlen = true, in.VorlenProject = "/v"; },
         "Required field is empty.", ppFolders},
        {"no model", [](TProjectOkInput& in) { in.ModelBuilt = false; },
         "Primary model is not defined or imported.", ppModel},
        {"no mask", [](TProjectOkInput& in) { in.Masks[2].clear(); }, "Required field is empty.",
         ppValues},
        {"folder taken", [](TProjectOkInput& in) { in.Name = "taken"; },
         "Project folder already exists. New project with such name cannot be created.", ppFolders},
        {"folder taken in other case", [](TProjectOkInput& in) { in.Name = "TAKEN"; },
         "Project folder already exists. New project with such name cannot be created.", ppFolders},
        {"no point", [](TProjectOkInput& in) { in.Masks[3] = "9999"; },
         "Format mask string must include decimal point.", ppValues},
        {"zero vmin", [](TProjectOkInput& in) { in.Vmin = "0"; }, "Velocity interval is incorrect.",
         ppValues},
        {"reversed", [](TProjectOkInput& in) { in.Vmin = "3000", in.Vmax = "1500"; },
         "Velocity interval is incorrect.", ppValues},
        {"not a number", [](TProjectOkInput& in) { in.Vmax = ""; },
         "Velocity interval is incorrect.", ppValues},
        {"narrowed", [](TProjectOkInput& in) { in.Vmin = "2000"; },
         "Velocity interval may by only extended.", ppValues},
        {"narrowed above", [](TProjectOkInput& in) { in.Vmax = "2999.99"; },
         "Velocity interval may by only extended.", ppValues},
        {"coarse format", [](TProjectOkInput& in) { in.Masks[3] = "9999999.", in.Vmax = "1504"; },
         "Velocity format does not well agree with its range. Add 9 after decimal point.",
         ppValues},
    };
    // Made before the loop, so "taken" and "TAKEN" both meet an existing folder.
    fs::create_directory(work + "/taken");
    for (const Case& c : cases) {
        TProjectOkInput in = GoodInput(work);
        // Known of 1500 .. 1500 lets the good Vmax of 3000 count as an extension; only "narrowed
        // above" needs Known's 3000 for 2999.99 to narrow it.
        in.Known = FPoint(1500, 1500);
        if (std::string(c.name) == "narrowed above")
            in.Known = FPoint(1500, 3000);
        c.change(in);
        const TProjectOkFault f = CheckProjectOk(in);
        EXPECT_EQ(f.Message, c.message) << c.name;
        EXPECT_EQ(f.Page, c.page) << c.name;
    }
    // An open project may keep its folder; a bound a rounding step inside still passes.
    TProjectOkInput open = GoodInput(work);
    // With NewProject false neither the existing folder nor the unbuilt model is a fault.
    open.NewProject = false;
    open.Name = "taken";
    open.ModelBuilt = false;
    EXPECT_TRUE(CheckProjectOk(open).Ok());
    TProjectOkInput close = GoodInput(work);
    // With the V mask's two decimals, 1500.005 above the known 1500 still passes, while 1500.006
    // below is a narrowing.
    close.Vmin = "1500.005";
    EXPECT_TRUE(CheckProjectOk(close).Ok()) << CheckProjectOk(close).Message;
    close.Vmin = "1500.006";
    EXPECT_EQ(CheckProjectOk(close).Message, "Velocity interval may by only extended.");
}

TEST(ProjectSetup, LineArrivalMapsAreFoundInAnyCase)
{
    const std::string vorlen = qvtest::MakeTempDir("vorlen");
    // A folder without "LineArrivalMap" gives an empty list rather than a failure.
    EXPECT_TRUE(LAM_ListMaps(vorlen).empty());
    fs::create_directories(vorlen + "/LineArrivalMap/InitialMapSouth");
    fs::create_directories(vorlen + "/LineArrivalMap/initialmapNorth");
    fs::create_directories(vorlen + "/LineArrivalMap/Other");
    // "Other" is left out, and the order shows a sort without regard to case: a byte sort would
    // put 'I' before 'i'.
    EXPECT_EQ(LAM_ListMaps(vorlen),
              (std::vector<std::string>{"initialmapNorth", "InitialMapSouth"}));
    // The text after the first 'p' ("South", "North") is lower-cased.
    EXPECT_EQ(LAM_Caption("InitialMapSouth"), "Initial Map south");
    EXPECT_EQ(LAM_Caption("initialmapNorth"), "Initial Map north");
    // The caption without blanks, "InitialMapsouth", is matched to the folder's spelling on disk.
    EXPECT_EQ(LAM_MapFolder(vorlen, "Initial Map south"),
              vorlen + "/LineArrivalMap/InitialMapSouth");
    // A map not on disk keeps the name the caption makes.
    EXPECT_EQ(LAM_MapFolder(vorlen, "Initial Map east"), vorlen + "/LineArrivalMap/InitialMapeast");
}

TEST(ProjectSetup, LamScaleIsReadOrRefused)
{
    const std::string map = qvtest::MakeTempDir("map");
    // No lam.prm at all gives nothing.
    EXPECT_FALSE(LAM_ReadScale(map));
    struct Case {
        const char* text;
        std::optional<BCFPoint> scale;
    };
    const Case cases[] = {
        {"[Shots]\r\nScaleX=1\r\nScaleZ=2\r\n", FPoint(1, 2)},
        {"[Shots]\r\nScaleX=0\r\nScaleZ=2\r\n", std::nullopt},
        {"[Shots]\r\nScaleX=1\r\n", std::nullopt},
        {"[Shots]\r\nScaleX=100100\r\nScaleZ=0.00001\r\n", FPoint(100100, 0.00001f)},
        {"[Shots]\r\nScaleX=100101\r\nScaleZ=1\r\n", std::nullopt},
        {"[Shots]\r\nScaleX=one\r\nScaleZ=1\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        qvtest::WriteFile(map + "/lam.prm", c.text);
        EXPECT_EQ(LAM_ReadScale(map), c.scale) << c.text;
    }
    // The file, its section and its keys are all found without regard to case.
    fs::rename(map + "/lam.prm", map + "/LAM.PRM");
    qvtest::WriteFile(map + "/LAM.PRM", "[shots]\r\nscalex=3\r\nscalez=4\r\n");
    EXPECT_EQ(LAM_ReadScale(map), FPoint(3, 4));
}

TEST(ProjectSetup, FolderListsKeepOrderAndDropVanishedFoldersOnRequest)
{
    const std::string dir = qvtest::MakeTempDir("lists");
    const std::string a = qvtest::MakeTempDir("a");
    const std::string b = qvtest::MakeTempDir("b");
    const std::string list = dir + "/impex.lst";
    // The missing folder is saved as given; dropping happens only on load.
    ASSERT_TRUE(SaveFolderList(list, {b, "/no/such/folder", a}));
    // Each folder is written on its own line, each line ended by CR LF, the last one included.
    EXPECT_EQ(qvtest::ReadFile(list), b + "\r\n/no/such/folder\r\n" + a + "\r\n");
    EXPECT_EQ(LoadFolderList(list, false), (std::vector<std::string>{b, "/no/such/folder", a}));
    EXPECT_EQ(LoadFolderList(list, true), (std::vector<std::string>{b, a}));
    // A list file that does not exist loads as an empty list.
    EXPECT_TRUE(LoadFolderList(dir + "/none.lst", true).empty());
}
