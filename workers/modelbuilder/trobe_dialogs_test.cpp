// The build-parameter dialog, the velocity-column dialog and the wait box, offscreen; file
// requests are answered through the message log.
#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "platform/os/folders.h"
#include "workers/modelbuilder/trobe_dialogs.h"
#include "workers/modelbuilder/trobe_dm.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

// Each test gets the test application, an empty message log and a model over a fresh folder, with
// an X format of "%8.2f".
class TrobeDialogsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvcomptest::App();
        qvtest::ClearMessageLog();
        dm = std::make_unique<TTrobeDM>(qvtest::MakeTempDir("usrt"));
        dm->XFmt = "%8.2f";
    }
    // Clears the file answer, so a path set by one test never answers another test's request.
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }

    std::unique_ptr<TTrobeDM> dm;
};

TEST_F(TrobeDialogsTest, BuildParametersTakeTheChosenFileAsVCAndLog)
{
    const std::string folder = qvtest::MakeTempDir("models");
    ::setenv("QUORVEL_DIALOG_ANSWER", (folder + "/model.txt").c_str(), 1);
    TBuildPrmDlg dialog(nullptr, *dm);
    dialog.Fill(TCInvInfo{});
    dialog.show();
    // Before browsing there is neither a Vmax nor a path, so OK is off.
    EXPECT_FALSE(dialog.p_bnOk->isEnabled());
    dialog.p_bnFile->click();
    EXPECT_EQ(dialog.VCPath, folder + "/model.vc");
    // Each field's tooltip holds the full path, even when its text is shortened.
    EXPECT_EQ(dialog.p_edVC->toolTip().toStdString(), folder + "/model.vc");
    EXPECT_EQ(dialog.p_edLog->toolTip().toStdString(), folder + "/model.log");
    // With no path yet the request starts in the home folder.
    const auto log = qvtest::MessageLogLines();
    ASSERT_EQ(log.size(), 1u);
    // The logged request holds its kind, title, start folder and filter, separated by tabs and
    // bars.
    EXPECT_EQ(log[0], "dialog-save\tSelect or Define VC File\t" + qvos::HomeDir() +
                          "|VC Files  (*.vc)|*.vc");

    // OK needs a Vmax other than 0 and the path.
    for (const char* text : {"", "0", "0.0", "3500"}) {
        dialog.p_edVmax->SetText(text);
        EXPECT_EQ(dialog.p_bnOk->isEnabled(), std::string(text) == "3500") << text;
    }
    // The next request starts in the chosen file's folder.
    qvtest::ClearMessageLog();
    dialog.p_bnFile->click();
    ASSERT_EQ(qvtest::MessageLogLines().size(), 1u);
    // After a choice, the next request opens in the chosen file's folder.
    EXPECT_NE(qvtest::MessageLogLines()[0].find("\t" + folder + "|"), std::string::npos);
}

TEST_F(TrobeDialogsTest, LongPathsAreShortenedToTheFieldsWidth)
{
    TCInvInfo info;
    info.Vmax = 3000.0f;
    // The path is over 100 characters, too long for the 300-pixel field.
    info.VCFileName = "/data/" + std::string(40, 'a') + "/" + std::string(60, 'b') + "/model.vc";
    TBuildPrmDlg dialog(nullptr, *dm);
    dialog.Fill(info);
    dialog.show();
    for (TSEdit* edit : {dialog.p_edVC, dialog.p_edLog}) {
        const QString shown = edit->text();
        EXPECT_LT(shown.size(), edit->toolTip().size());
        // The shortened text must fit within the field less the 5-pixel margin.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(shown), edit->width() - 5);
    }
    EXPECT_EQ(dialog.p_edVC->toolTip().toStdString(), info.VCFileName);
    EXPECT_TRUE(dialog.p_edLog->text().endsWith("model.log"));
}

TEST_F(TrobeDialogsTest, BuildParametersChangeTheRecordOnlyOnOk)
{
    const std::string folder = qvtest::MakeTempDir("models");
    TCInvInfo info;
    info.Vmax = 3200.0f;
    info.VCFileName = folder + "/first.vc";

    // Closed without OK: the record stays.
    qvcomptest::WhenModal<TBuildPrmDlg>([](TBuildPrmDlg* d) {
        EXPECT_EQ(d->p_edVmax->Text(), "3200.00");
        EXPECT_EQ(d->VCPath.substr(d->VCPath.rfind('/')), "/first.vc");
        EXPECT_TRUE(d->p_bnOk->isEnabled());
        d->p_edVmax->SetText("4100");
        d->reject();
    });
    EXPECT_FALSE(TBuildPrmDlg::Execute(nullptr, *dm, info));
    EXPECT_FLOAT_EQ(info.Vmax, 3200.0f);

    ::setenv("QUORVEL_DIALOG_ANSWER", (folder + "/second").c_str(), 1);
    qvcomptest::WhenModal<TBuildPrmDlg>([](TBuildPrmDlg* d) {
        d->p_edVmax->SetText("4100");
        d->p_bnFile->click();
        d->p_bnOk->click();
    });
    EXPECT_TRUE(TBuildPrmDlg::Execute(nullptr, *dm, info));
    EXPECT_FLOAT_EQ(info.Vmax, 4100.0f);
    EXPECT_EQ(info.VCFileName, folder + "/second.vc");

    // Reopened: the previous values are shown.
    qvcomptest::WhenModal<TBuildPrmDlg>([](TBuildPrmDlg* d) {
        EXPECT_EQ(d->p_edVmax->Text(), "4100.00");
        // The log lies in the VC file's folder, so the VC path's last slash also marks the start
        // of the log's file name.
        EXPECT_EQ(d->p_edLog->toolTip().toStdString().substr(d->VCPath.rfind('/')), "/second.log");
        d->reject();
    });
    EXPECT_FALSE(TBuildPrmDlg::Execute(nullptr, *dm, info));
}

TEST_F(TrobeDialogsTest, VCIniShowsTheValuesPassedIn)
{
    TVCIniDlg dialog(nullptr);
    // A Vo of 0 shows an empty field.
    dialog.SetValues(*dm, 30, 4, 0.0f);
    EXPECT_EQ(dialog.p_edV->Text(), "");
    EXPECT_EQ(dialog.p_rbarMain->value(), 30);
    EXPECT_EQ(dialog.p_sedR->Value(), 4);
    dialog.SetValues(*dm, 30, 4, 850.0f);
    EXPECT_EQ(dialog.p_edV->Text(), "850.00");
    // SetValues does not enable anything; only ticking a box does.
    EXPECT_FALSE(dialog.p_rbarMain->isEnabled());
    EXPECT_FALSE(dialog.p_edV->isEnabled());
    EXPECT_FALSE(dialog.p_sedR->isEnabled());
    EXPECT_EQ(dialog.p_sedR->MinValue(), 1);
    EXPECT_EQ(dialog.p_sedR->MaxValue(), 15);
}

TEST_F(TrobeDialogsTest, VCIniReturnsOnlyTheTickedValues)
{
    int percent = 40, r = 2;
    float vo = 900.0f;
    qvcomptest::WhenModal<TVCIniDlg>([](TVCIniDlg* d) {
        d->p_cbnR->click();
        EXPECT_TRUE(d->p_sedR->isEnabled());
        d->p_sedR->SetValue(7);
        // The slider's box is not ticked, so this value must not reach percent.
        d->p_rbarMain->setValue(80); // not ticked: ignored
        d->p_bnOk->click();
    });
    // Only the radius box was ticked, so the mask is 4.
    EXPECT_EQ(DisplayVCIniDlg(nullptr, *dm, percent, vo, r), 4);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(percent, 40);
    EXPECT_FLOAT_EQ(vo, 900.0f);

    // The close box gives 0 whatever was ticked.
    qvcomptest::WhenModal<TVCIniDlg>([](TVCIniDlg* d) {
        // Closing the dialog instead of pressing OK returns 0 even with two boxes ticked.
        d->p_cbnX->click();
        d->p_cbnV->click();
        d->close();
    });
    EXPECT_EQ(DisplayVCIniDlg(nullptr, *dm, percent, vo, r), 0);
    EXPECT_EQ(percent, 40);
}

TEST_F(TrobeDialogsTest, VCIniKeepsTheFocusInAnUndefinedVo)
{
    TVCIniDlg dialog(nullptr);
    dialog.SetValues(*dm, 50, 2, 0.0f);
    dialog.show();
    // The dialog is made active so that focus changes take effect offscreen.
    QApplication::setActiveWindow(&dialog);
    dialog.p_cbnV->click();
    EXPECT_TRUE(dialog.p_edV->isEnabled());
    EXPECT_TRUE(dialog.p_edV->hasFocus());
    qvtest::ClearMessageLog();
    // Vo is ticked and empty, so the filter sends the focus back to the Vo field and beeps once.
    dialog.p_bnOk->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(dialog.p_edV->hasFocus());
    EXPECT_EQ(qvcomptest::BeepCount(), 1);

    // Unticked, the editor is off again and the focus goes to OK.
    dialog.p_cbnV->click();
    EXPECT_FALSE(dialog.p_edV->isEnabled());
    EXPECT_TRUE(dialog.p_bnOk->hasFocus());
    int percent = 50, r = 2;
    float vo = 0.0f;
    // No box is ticked, so the mask is 0 and the values stay as given.
    EXPECT_EQ(dialog.ChangeMask(percent, vo, r), 0);
}

TEST_F(TrobeDialogsTest, WaitBoxShowsItsText)
{
    // Created with new because closing deletes it.
    auto* wait = new TWaitDlg(nullptr);
    EXPECT_EQ(wait->windowTitle(), "Wait...");
    EXPECT_TRUE(wait->testAttribute(Qt::WA_DeleteOnClose));
    wait->show();
    wait->close();
}

} // namespace
