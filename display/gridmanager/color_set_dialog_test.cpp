// The colour-set chooser driven as a user would, with its boxes, beeps and open-dialog answers
// going through the message log.
#include "display/gridmanager/color_set_dialog.h"

#include "display/gridmanager/color_shape.h"
#include "foundation/components/qt_test_app.h"
#include "platform/os/folders.h"
#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdlib>
#include <functional>

using qvcomptest::MessageLogged;
using qvcomptest::WhenModal;

namespace
{

// Counts the message-log lines that begin with the prefix. rfind(prefix, 0) can match only at
// position 0, so it works as a starts-with test; the tests use it to count "dialog-open" entries.
int CountLines(const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

// Every test starts from the test application, an empty message log, no preset dialog or message
// answer, and a fresh temporary folder that serves as the import/export folder.
class ColorSetDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        // Emptying the log first means MessageLogged and MessageLogLines see only what the test
        // itself causes.
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
        // Each test gets its own folder, so a private file written by one test never shows up in
        // another.
        folder = qvtest::MakeTempDir("impex");
    }
    void TearDown() override
    {
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        ::unsetenv("QUORVEL_MESSAGE_ANSWER");
    }

    // Builds the chooser for the fixture's folder and a current spectrum colour text. The default
    // "1,2,3,4" has four colours, and that count is the least a picked set must hold (see
    // APickedSetMustHoldAtLeastTheSpectrumsColours).
    std::unique_ptr<TColorSetDlg> Open(const std::string& colors = "1,2,3,4")
    {
        auto d = std::make_unique<TColorSetDlg>();
        d->Init(folder, colors);
        return d;
    }

    // The private file the dialog reads and writes is "spectrum.cs" in the import/export folder.
    std::string PrivateFile() const { return folder + "/spectrum.cs"; }

    std::string folder;
};

TEST_F(ColorSetDialogTest, OpensEmptyAndReportsAMissingPrivateFile)
{
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), "User Color Sets");
    EXPECT_EQ(d->p_labFile->text(), " Color Sets From ...");
    EXPECT_EQ(d->p_lvCS->count(), 0);
    // The enabled states are checked only after an explicit UpdateControls call.
    d->UpdateControls();
    EXPECT_FALSE(d->p_pmiMain_Sel->isEnabled());
    EXPECT_FALSE(d->p_edName->isEnabled());

    // The private file does not exist yet. The load still reports that no set was found, and the
    // dialog still counts as holding the private file.
    d->LoadPrivate();
    EXPECT_TRUE(MessageLogged("No color set found in file."));
    EXPECT_EQ(d->p_lvCS->count(), 0);
    // The private file may still receive the first set.
    EXPECT_TRUE(d->PrivateLoaded());
    EXPECT_TRUE(d->p_edName->isEnabled());
}

// One valid line gives one set, and no message is logged.
TEST_F(ColorSetDialogTest, ShowsTheSetsOfTheFileAndTheColoursOfTheSelectedOne)
{
    qvtest::WriteFile(PrivateFile(), "warm=255,65280,16711680\r\n");
    auto d = Open();
    d->LoadPrivate();
    EXPECT_EQ(qvtest::MessageLogLines().size(), 0u);
    ASSERT_EQ(d->p_lvCS->count(), 1);
    EXPECT_EQ(d->p_lvCS->item(0)->text(), "warm");
    EXPECT_EQ(d->p_labFile->text(), "Color sets from private file");
    EXPECT_EQ(d->p_labFile->toolTip().toStdString(), PrivateFile());

    // Selecting set 0 fills the first three swatches with its colours and leaves the others
    // without a colour. The label then reads the shown count "of" the item count.
    d->Select(0);
    const TColor expected[] = {255, 65280, 16711680};
    for (int i = 0; i < TColorSetDlg::kSwatches; ++i) {
        const std::optional<TColor> c = d->p_sh[static_cast<std::size_t>(i)]->Color();
        if (i < 3)
            EXPECT_EQ(c, expected[i]) << i;
        else
            EXPECT_FALSE(c.has_value()) << i;
    }
    EXPECT_EQ(d->p_labCS->text(), "3 colors of 3");
    // Only when QV_GRID_DIALOG_SHOTS names a folder is the dialog shown and saved there as
    // colorsets.png; otherwise nothing is drawn.
    if (const char* shots = std::getenv("QV_GRID_DIALOG_SHOTS")) {
        d->show();
        d->grab().save(QString("%1/colorsets.png").arg(shots));
    }
    d->UpdateControls();
    EXPECT_TRUE(d->p_pmiMain_Sel->isEnabled());
    EXPECT_TRUE(d->p_pmiMain_Del->isEnabled());
    EXPECT_FALSE(d->p_pmiMain_Save->isEnabled()); // no name yet
}

// For "bad=1,2,x,4" the swatches take "1" and "2" and stop at "x", giving "2 colors of 4". For the
// 14-item "long" set the label stops at 12.
TEST_F(ColorSetDialogTest, SwatchesStopAtTheFirstItemThatIsNoColour)
{
    qvtest::WriteFile(PrivateFile(), "bad=1,2,x,4\r\nlong=1,2,3,4,5,6,7,8,9,10,11,12,13,14\r\n");
    auto d = Open();
    d->LoadPrivate();
    d->Select(0);
    EXPECT_EQ(d->p_labCS->text(), "2 colors of 4");
    EXPECT_FALSE(d->p_sh[2]->Color().has_value());
    d->Select(1);
    EXPECT_EQ(d->p_labCS->text(), "12 colors of 14");
    EXPECT_EQ(d->p_sh[11]->Color(), 12);
}

// "one=255" has no comma, so the file is reported corrupted, yet both lines are still listed.
TEST_F(ColorSetDialogTest, ALineWithASingleColourMarksTheFileCorrupted)
{
    qvtest::WriteFile(PrivateFile(), "warm=255,65280\r\none=255\r\n");
    auto d = Open();
    d->LoadPrivate();
    EXPECT_TRUE(MessageLogged("Color set file is corrupted."));
    EXPECT_EQ(d->p_lvCS->count(), 2);
}

// The list keeps file order, so index 1 is "three". Three colours are fewer than the four of
// "1,2,3,4": the pick is refused and Colors keeps the old text. "five" passes, and Colors becomes
// its colour text.
TEST_F(ColorSetDialogTest, APickedSetMustHoldAtLeastTheSpectrumsColours)
{
    qvtest::WriteFile(PrivateFile(), "five=5,6,7,8,9\r\nthree=1,2,3\r\n");
    auto d = Open("1,2,3,4");
    d->LoadPrivate();
    d->Select(1);
    d->UseSelected();
    EXPECT_TRUE(MessageLogged("Selected color set must contain at least 4 colors"));
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->Colors(), "1,2,3,4");

    d->Select(0);
    d->UseSelected();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->Colors(), "5,6,7,8,9");
}

// With no set selected, UseSelected does nothing but beep once.
TEST_F(ColorSetDialogTest, UsingWithoutASelectedSetBeeps)
{
    auto d = Open();
    d->UseSelected();
    EXPECT_EQ(qvcomptest::BeepCount(), 1);
}

// A first save of "cold" adds and selects the set and empties the name field. A second save of the
// same name asks first: with "no" nothing changes and the name stays typed; with "yes" the set is
// replaced and the list still holds one set.
TEST_F(ColorSetDialogTest, SavingANameTwiceAsksAndKeepsOneLine)
{
    auto d = Open("255,65280,16711680");
    d->LoadPrivate(); // no file yet
    qvtest::ClearMessageLog();
    d->p_edName->setText("cold");
    d->UpdateControls();
    EXPECT_TRUE(d->p_pmiMain_Save->isEnabled());
    d->SaveCurrent();
    EXPECT_EQ(d->p_lvCS->count(), 1);
    EXPECT_EQ(d->Selected(), 0);
    EXPECT_EQ(d->p_edName->text(), "");
    EXPECT_TRUE(d->Modified());

    ::setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    d->p_edName->setText("cold");
    d->SaveCurrent();
    EXPECT_TRUE(MessageLogged("Replace the existing color set with the same name?"));
    EXPECT_EQ(d->p_edName->text(), "cold"); // refused: nothing done

    ::setenv("QUORVEL_MESSAGE_ANSWER", "yes", 1);
    // This time the answer is "yes", so the set is replaced in place.
    d->SaveCurrent();
    EXPECT_EQ(d->p_lvCS->count(), 1);
    d->reject(); // closing writes the private file back
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), "cold=255,65280,16711680\r\n");
}

// Deleting the last of three sets selects the new last one, index 1. Emptying the list also clears
// the swatches, and closing writes the now empty list back.
TEST_F(ColorSetDialogTest, DeletingSelectsTheNextSetAndIsWrittenOnClose)
{
    qvtest::WriteFile(PrivateFile(), "a=1,2\r\nb=3,4\r\nc=5,6\r\n");
    auto d = Open("1,2");
    d->LoadPrivate();
    d->Select(2);
    d->DeleteSelected();
    EXPECT_EQ(d->Selected(), 1);
    d->DeleteSelected();
    d->DeleteSelected();
    EXPECT_EQ(d->p_lvCS->count(), 0);
    EXPECT_FALSE(d->p_sh[0]->Color().has_value());
    d->done(QDialog::Rejected);
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), "");
}

// A file limit of the old size plus 4 bytes cannot take the extra "b=1,2,3\r\n". The failed write
// must leave the file, the change flag and both sets in place. Once the limit is gone, closing
// writes both sets, with "b" sorted before "long".
TEST_F(ColorSetDialogTest, APrivateFileThatCannotBeWrittenKeepsItsSetsAndTheChanges)
{
    std::string old = "long=";
    // Sixty seven-digit colours joined by commas, with CRLF after the last, make one long line.
    for (int i = 0; i < 60; ++i)
        old += std::to_string(1000000 + i) + (i < 59 ? "," : "\r\n");
    qvtest::WriteFile(PrivateFile(), old);
    auto d = Open("1,2,3");
    d->LoadPrivate();
    d->p_edName->setText("b");
    d->SaveCurrent();
    qvtest::ClearMessageLog();
    {
        // The limit holds only inside this block.
        const qvtest::FileSizeLimit limit(old.size() + 4);
        d->LoadPrivate(); // the changes must be written before the file is read again
    }
    // The failure text may carry more after its start, so any line holding it counts.
    bool told = false;
    for (const std::string& line : qvtest::MessageLogLines())
        told = told || line.find("Cannot write the color set file") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), old);
    EXPECT_TRUE(d->Modified());
    EXPECT_EQ(d->p_lvCS->count(), 2);
    d->done(QDialog::Rejected);
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), "b=1,2,3\r\n" + old);
}

// A file picked in the open dialog can only be read from. Its sets may be selected but not deleted
// or saved over, and those calls only beep (two beeps). Neither that file nor the private file is
// written on close.
TEST_F(ColorSetDialogTest, SetsOfAnotherFileAreReadOnlyAndThatFileIsNeverWritten)
{
    const std::string other = qvtest::MakeTempDir("other") + "/spectrum.cs";
    const std::string bytes = "x=1,2,3\r\ny=4,5,6\r\n";
    qvtest::WriteFile(other, bytes);
    ::setenv("QUORVEL_DIALOG_ANSWER", other.c_str(), 1);
    // The open dialog takes its answer from QUORVEL_DIALOG_ANSWER; here that answer is the other
    // file.
    auto d = Open("1,2");
    d->LoadOther();
    // Exactly one open dialog was run.
    EXPECT_EQ(CountLines("dialog-open"), 1);
    EXPECT_FALSE(d->PrivateLoaded());
    EXPECT_EQ(d->p_labFile->text(), "Color sets from loaded file");
    ASSERT_EQ(d->p_lvCS->count(), 2);
    d->Select(0);
    d->UpdateControls();
    EXPECT_TRUE(d->p_pmiMain_Sel->isEnabled());
    EXPECT_FALSE(d->p_pmiMain_Del->isEnabled());
    EXPECT_FALSE(d->p_pmiMain_Save->isEnabled());
    EXPECT_FALSE(d->p_edName->isEnabled());

    d->DeleteSelected();
    d->p_edName->setText("z");
    d->SaveCurrent();
    EXPECT_EQ(qvcomptest::BeepCount(), 2);
    EXPECT_EQ(d->p_lvCS->count(), 2);
    d->done(QDialog::Rejected);
    EXPECT_EQ(qvtest::ReadFile(other), bytes);
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), "");
}

// An empty answer cancels the open dialog. Of the three dialog-open lines, the first starts at
// "spectrum.cs" in the home folder, and the third starts in the folder of the file loaded before.
// The second is not checked.
TEST_F(ColorSetDialogTest, TheOpenDialogStartsInTheHomeFolderThenWhereTheLastFileWas)
{
    const std::string otherFolder = qvtest::MakeTempDir("other");
    qvtest::WriteFile(otherFolder + "/spectrum.cs", "x=1,2\r\n");
    auto d = Open();
    ::setenv("QUORVEL_DIALOG_ANSWER", "", 1);
    d->LoadOther(); // cancelled: nothing loaded
    EXPECT_EQ(d->p_lvCS->count(), 0);
    ::setenv("QUORVEL_DIALOG_ANSWER", (otherFolder + "/spectrum.cs").c_str(), 1);
    d->LoadOther();
    d->LoadOther();
    // The start path, file type and name are the text after the last tab of each dialog-open line.
    std::vector<std::string> starts;
    for (const std::string& line : qvtest::MessageLogLines())
        if (line.rfind("dialog-open", 0) == 0)
            starts.push_back(line.substr(line.rfind('\t') + 1));
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0],
              qvos::JoinPath(qvos::HomeDir(), "spectrum.cs") + "|Color Set File|spectrum.cs");
    EXPECT_EQ(starts[2], otherFolder + "|Color Set File|spectrum.cs");
}

// The folder name holds capitals and a blank. The set saved there must be found again, name case
// intact, on the next opening, and picking the same file in the open dialog must still count as
// the private file.
TEST_F(ColorSetDialogTest, AFolderWithCapitalsKeepsItsSetsBetweenOpenings)
{
    folder = qvtest::MakeTempDir("prj") + "/ImpEx Data";
    // The name holds a blank, so it is quoted for the shell.
    ASSERT_EQ(std::system(("mkdir '" + folder + "'").c_str()), 0);
    {
        auto d = Open("10,20,30");
        d->LoadPrivate();
        d->p_edName->setText("Warm");
        d->SaveCurrent();
        d->done(QDialog::Rejected);
    }
    EXPECT_EQ(qvtest::ReadFile(PrivateFile()), "Warm=10,20,30\r\n");
    auto d = Open("1,2");
    d->LoadPrivate();
    EXPECT_TRUE(d->PrivateLoaded());
    ASSERT_EQ(d->p_lvCS->count(), 1);
    EXPECT_EQ(d->p_lvCS->item(0)->text(), "Warm");
    // Opened through the open dialog, the same file is still the private one.
    ::setenv("QUORVEL_DIALOG_ANSWER", PrivateFile().c_str(), 1);
    d->LoadOther();
    EXPECT_TRUE(d->PrivateLoaded());
}

// WhenModal runs the lambda on the chooser once it runs modally. Picking "five" returns true and
// replaces colors; closing returns false and leaves colors as they were.
TEST_F(ColorSetDialogTest, TheChooserEntryGivesBackThePickedColours)
{
    qvtest::WriteFile(PrivateFile(), "five=5,6,7,8,9\r\n");
    QWidget owner;
    owner.setGeometry(50, 50, 500, 400);
    owner.show();
    std::string colors = "1,2,3";
    // The owner window is shown first, so the chooser has a visible window to open over.
    WhenModal<TColorSetDlg>([](TColorSetDlg* d) {
        d->LoadPrivate();
        d->Select(0);
        d->UseSelected();
    });
    EXPECT_TRUE(CS_SelectColorSet(&owner, folder, colors));
    EXPECT_EQ(colors, "5,6,7,8,9");

    WhenModal<TColorSetDlg>([](TColorSetDlg* d) { d->close(); });
    EXPECT_FALSE(CS_SelectColorSet(&owner, folder, colors));
    EXPECT_EQ(colors, "5,6,7,8,9");
}

} // namespace
