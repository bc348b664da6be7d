// The adapter's window in the test process on a generated project: what the user is told (the
// message log), the files it writes and the list of recent project folders.
#include "impex/srtadapter/selk_main.h"

#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/srtadapter/project_list.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kHeader =
    R"("Src_ID","Src_X","Src_Z","Rcv_ID","Rcv_X","Rcv_Z","Obs_Time","Wave_ID","Amplitude")";

// The boxes shown since the log was cleared, without the dialogs' requests.
std::vector<std::string> Told()
{
    std::vector<std::string> out;
    for (const auto& l : qvtest::MessageLogLines())
        if (l.rfind("dialog-", 0) != 0)
            out.push_back(l);
    return out;
}

std::string ErrorLine(const std::string& text)
{
    return "error\tError\t" + text;
}

// The window on a fresh project (rectangle 0..1000 by -200..0, resolution 1).
struct Selk {
    Selk() : project(pkFATomography, {})
    {
        qvuitest::App();
        fs::create_directories(S2_GetCtrlDir());
        fs::create_directories(S2_GetProjTempDir());
        dir = qvtest::MakeTempDir("selkwin");
        qvtest::ClearMessageLog();
        Open();
    }
    ~Selk()
    {
        if (w)
            w->close();
        unsetenv("QUORVEL_DIALOG_ANSWER");
        unsetenv("QUORVEL_MESSAGE_ANSWER");
    }
    void Open()
    {
        w = std::make_unique<TMainWin>();
        w->show();
    }
    void Close()
    {
        w->close();
        w.reset();
    }
    void Answer(const std::string& path) { setenv("QUORVEL_DIALOG_ANSWER", path.c_str(), 1); }
    void ChooseProject(const std::string& folder)
    {
        Answer(folder + "/qv2pj.ifa");
        w->ChooseProjectFile();
    }
    std::string File(const std::string& name, const std::string& text)
    {
        qvtest::WriteFile(dir + "/" + name, text);
        return dir + "/" + name;
    }
    void Input(const std::string& path)
    {
        Answer(path);
        w->ChooseInputFile();
    }
    void Output(const std::string& path)
    {
        Answer(path);
        w->ChooseOutputFile();
    }

    nazlitest::TestProject project;
    std::string dir;
    std::unique_ptr<TMainWin> w;
};

std::string Data(const std::vector<std::string>& lines)
{
    std::string text = std::string(kHeader) + "\r\n";
    for (const auto& l : lines)
        text += l + "\r\n";
    return text;
}

TEST(SelkWindow, TitlesAndAConversionFromTheChosenFiles)
{
    Selk s;
    EXPECT_EQ(QApplication::applicationName().toStdString(), "SELK: QuorvelRZ");
    EXPECT_EQ(s.w->windowTitle().toStdString(), "SRT Data  Adapter");
    EXPECT_TRUE(s.w->Published());
    EXPECT_FALSE(s.w->p_bnIn->isEnabled());

    s.ChooseProject(s.project.project);
    ASSERT_NE(s.w->Project().Kind, pkNone);
    EXPECT_EQ(s.w->p_cbPrj->currentText().toStdString(), s.project.project);
    EXPECT_FALSE(s.w->p_edXRes->text().isEmpty());

    const std::string in = s.File(
        "data.SRT", Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0", "2, 10.3,0.0, 1, 20.0,0.0, 0.6, 0",
                          "3, 30.0,0.0, 1, 20.0,0.0, 0.7, 10"}));
    s.Input(in);
    EXPECT_EQ(s.w->p_edIn->text().toStdString(), in);
    EXPECT_EQ(s.w->p_edOut->text().toStdString(), s.dir + "/data.srt");
    s.Output(s.dir + "/result.txt");
    EXPECT_EQ(s.w->p_edOut->text().toStdString(), s.dir + "/result.srt");
    ASSERT_TRUE(s.w->p_bnRun->isEnabled());
    s.w->p_bnRun->click();
    EXPECT_EQ(Told(), std::vector<std::string>{"information\tNotification\tOperation successfully "
                                               "completed."});
    const std::string text = qvtest::ReadFile(s.dir + "/result.srt");
    // 10.0 and 10.3 share a cell: one line for wave 0, one for wave 10.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_FALSE(s.w->Busy());

    s.Close();
    EXPECT_FALSE(fs::exists(S2_GetProjTempDir() + "/" + SharedNames::kAdapterSrtTable));
}

TEST(SelkWindow, WrongChoicesAreRefused)
{
    Selk s;
    s.Answer(s.dir + "/notes.txt");
    s.w->ChooseProjectFile();
    s.ChooseProject(s.project.project);
    s.Input(s.File("data.txt", Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0"})));
    EXPECT_TRUE(s.w->p_edIn->text().isEmpty());

    // Output equal to input: "No" leaves the file alone.
    const std::string in = s.File("same.srt", Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0"}));
    s.Input(in);
    s.Output(in);
    setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    s.w->ConvertFile();
    EXPECT_EQ(qvtest::ReadFile(in), Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0"}));
    const auto told = Told();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], ErrorLine("Unknown file has been selected."));
    EXPECT_EQ(told[1], ErrorLine("Illegal file extension. Do not edit file name when it is "
                                 "selected."));
    EXPECT_EQ(told[2].substr(told[2].rfind('\t')), "\tDo you wish to overwrite the input file?  ");
}

TEST(SelkWindow, FailuresKeepTheEarlierOutput)
{
    Selk s;
    s.ChooseProject(s.project.project);
    const std::string out = s.File("out.srt", "earlier\r\n");
    const std::string bad =
        s.File("bad.srt",
               Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0", "1, 10.0,0.0, 1, 2000.0,0.0, 0.5, 0"}));
    s.Input(bad);
    s.Output(out);
    s.w->ConvertFile();
    const std::string good = s.File(
        "good.srt", Data({"1, 10.0,0.0, 1, 20.0,0.0, 0.5, 0", "1, 10.0,0.0, 1, 40.0,0.0, 0.5, 0"}));
    s.Input(good);
    s.Output(out);
    s.w->Adapter().SetWriteFailureAfter(1);
    s.w->ConvertFile();
    EXPECT_EQ(qvtest::ReadFile(out), "earlier\r\n");
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          ErrorLine("Source or reciever is located beyond the model bounds "
                                    "(line 3)."),
                          ErrorLine("Error writting output file.")}));
    s.Close();
    EXPECT_FALSE(fs::exists(S2_GetProjTempDir() + "/" + SharedNames::kAdapterSrtTable));
}

TEST(SelkWindow, RecentProjectFoldersPersistUpToTwenty)
{
    std::vector<std::string> folders;
    {
        Selk s;
        s.Close();
        fs::remove(qvselk::ProjectListFile(S2_GetCtrlDir()));
        s.Open();
        const std::string root = qvtest::MakeTempDir("many");
        for (int i = 1; i <= 21; ++i) {
            const std::string f = root + "/p" + std::to_string(i);
            fs::create_directories(f);
            fs::copy_file(s.project.project + "/qv2pj.ifa", f + "/qv2pj.ifa");
            folders.push_back(f);
            s.ChooseProject(f);
        }
        EXPECT_EQ(s.w->p_cbPrj->count(), 20);
        s.Close();
    }
    const std::string list = qvtest::ReadFile(qvselk::ProjectListFile(S2_GetCtrlDir()));
    EXPECT_EQ(list.find(folders[0] + "\n"), std::string::npos);
    EXPECT_EQ(list.rfind(folders[20] + "\n", 0), 0u);
    fs::remove_all(folders[20]);
    Selk again;
    ASSERT_EQ(again.w->p_cbPrj->count(), 19);
    EXPECT_EQ(again.w->p_cbPrj->itemText(0).toStdString(), folders[19]);
    EXPECT_EQ(again.w->p_cbPrj->currentIndex(), -1);
}

} // namespace
