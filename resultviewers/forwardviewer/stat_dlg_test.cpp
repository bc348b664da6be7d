/*
 * Tests the statistics dialog through its public members, with the file dialog and message box
 * answered by environment variables in place of a user, and with the message log recording what
 * was asked. One test checks the table texts, the colours, the headers and the report header after
 * Fill. Another saves to files in a temporary folder and checks the line endings and the append,
 * overwrite and cancel paths. A third opens ShowStatistics and inspects the top-level widgets from
 * a zero-delay timer.
 */
#include "resultviewers/forwardviewer/stat_dlg.h"

#include "platform/ui/ui_test_app.h"
#include "tests/support/test_support.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TCResidualStats Stats()
{
    TCResidualStats s;
    // Ea values 0.02, -0.01 and 0.04 give 3 rays in total, 2 with Ea >= 0 and 1 with Ea < 0; each
    // Er is Ea / 0.5.
    for (const double ea : {0.02, -0.01, 0.04}) {
        s.Add(ea, ea / 0.5);
    }
    // Means must be finished before the deviations are added, and the same values are passed again
    // for the deviation pass.
    s.FinishMeans();
    for (const double ea : {0.02, -0.01, 0.04})
        s.AddDeviation(ea, ea / 0.5);
    s.FinishDeviations();
    return s;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    // Searching again from at + 1 counts overlapping matches too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

const std::string kHeader =
    "========= Quorvel-RZ 2.0 Forward Problem. Time Residual Statistics ========";

class StatDlg : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        qvtest::ClearMessageLog();
        folder_ = qvtest::MakeTempDir("report");
    }
    void TearDown() override
    {
        // The environment answers are removed after each test so that a later test does not answer
        // a dialog it never set up.
        unsetenv("QUORVEL_DIALOG_ANSWER");
        unsetenv("QUORVEL_MESSAGE_ANSWER");
    }
    // Saves with the dialog answered by `file` and the question by `answer`.
    void Save(TStatDlg& dlg, const std::string& file, const char* answer)
    {
        setenv("QUORVEL_DIALOG_ANSWER", file.c_str(), 1);
        if (answer)
            setenv("QUORVEL_MESSAGE_ANSWER", answer, 1);
        else
            unsetenv("QUORVEL_MESSAGE_ANSWER");
        dlg.p_bnSaveClick();
    }
    std::string folder_;
};

TEST_F(StatDlg, FillShowsBothTablesAndTheHeader)
{
    TStatDlg dlg(nullptr);
    dlg.Fill(Stats(), false, folder_, {});
    EXPECT_EQ(dlg.windowTitle(), "Sample Error Statistics");
    EXPECT_EQ(dlg.p_panTop->text(), "Absolute Error  Ea = To - Tc");
    ASSERT_EQ(dlg.p_lvEA->rowCount(), 5);
    ASSERT_EQ(dlg.p_lvER->rowCount(), 4);
    EXPECT_EQ(dlg.p_lvEA->item(0, 0)->text(), "Number of rays");
    EXPECT_EQ(dlg.p_lvEA->item(0, 1)->text(), "3  ");
    EXPECT_EQ(dlg.p_lvEA->item(0, 3)->text(), "1  ");
    // The mean over all rays is (0.02 - 0.01 + 0.04) / 3 = 0.0167, shown as 1.67E-02.
    EXPECT_EQ(dlg.p_lvEA->item(1, 1)->text(), "1.67E-02  ");
    EXPECT_EQ(dlg.p_lvER->item(0, 0)->text(), "Mean Value");
    // The Ea < 0 group has a single ray, so its deviation is 0.00E+00.
    EXPECT_EQ(dlg.p_lvEA->item(4, 3)->text(), "0.00E+00  ");
    EXPECT_EQ(dlg.p_lvEA->item(1, 1)->foreground().color(), QColor(0x80, 0, 0));
    EXPECT_EQ(dlg.p_lvEA->item(1, 2)->foreground().color(), QColor(0, 0, 0x80));
    EXPECT_EQ(dlg.p_lvER->item(1, 3)->foreground().color(), QColor(0, 0x40, 0));
    EXPECT_EQ(dlg.p_lvEA->horizontalHeaderItem(2)->text(), "Ea >= 0   ");
    EXPECT_TRUE(dlg.p_lvEA->horizontalHeader()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.p_lvER->horizontalHeader()->isVisibleTo(&dlg));

    const BCStringList& report = dlg.Report();
    ASSERT_EQ(report.size(), 11u);
    EXPECT_EQ(report[1], kHeader);
    EXPECT_EQ(report[6], "No sampling. All traced rays are involved.");

    TCResidualStats none;
    dlg.Fill(none, true, folder_, {"Waves: 0."});
    EXPECT_EQ(dlg.windowTitle(), "'Local' Error Statistics");
    EXPECT_EQ(dlg.p_lvEA->item(0, 2)->text(), "0  ");
    // With no rays in a group its statistic cells are empty, while the count cell shows 0.
    EXPECT_EQ(dlg.p_lvEA->item(1, 2)->text(), "");
    EXPECT_EQ(dlg.Report()[6], "Waves: 0.");
}

TEST_F(StatDlg, SavingWritesTxtWithCrLfAndAppendsOrOverwritesOnRequest)
{
    TStatDlg dlg(nullptr);
    dlg.Fill(Stats(), false, folder_, {"Waves: 0."});
    const std::string txt = folder_ + "/stats.txt";

    // stats.dat is written as stats.txt, and no question is asked because that file does not exist
    // yet.
    Save(dlg, folder_ + "/stats.dat", nullptr);
    std::string text = qvtest::ReadFile(txt);
    EXPECT_TRUE(qvtest::ReadFile(folder_ + "/stats.dat").empty());
    ASSERT_FALSE(text.empty());
    // Every line feed in the file belongs to a CR LF pair.
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
    EXPECT_EQ(Count(text, kHeader), 1);
    EXPECT_NE(text.find("\r\n--Ea----------\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n--Er----------\r\n"), std::string::npos);
    EXPECT_NE(text.find("Number of rays" + std::string(17, ' ') + "3" + std::string(17, ' ') + "2" +
                        std::string(17, ' ') + "1\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Waves: 0.\r\n"), std::string::npos);
    // No question for a new file.
    for (const auto& line : qvtest::MessageLogLines())
        EXPECT_EQ(line.find("Saving Sample Statistics"), std::string::npos) << line;
    EXPECT_EQ(qvtest::MessageLogLines().at(0),
              "dialog-save\t\t" + folder_ + "|TXT Files  (*.txt)|*.txt");

    qvtest::ClearMessageLog();
    Save(dlg, txt, "yes");
    const auto log = qvtest::MessageLogLines();
    // Two log entries are expected: the file dialog and the append-or-overwrite question.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("\tSaving Sample Statistics\tDo you wish to append the existing file "
                          "('Yes') or overwrite it ('No')?"),
              std::string::npos)
        << log[1];
    text = qvtest::ReadFile(txt);
    // Appending adds a second header and a second set of tables.
    EXPECT_EQ(Count(text, kHeader), 2);
    EXPECT_EQ(Count(text, "--Ea----------"), 2);

    Save(dlg, txt, "no");
    EXPECT_EQ(Count(qvtest::ReadFile(txt), kHeader), 1);

    // A cancelled question and an empty file name both leave the single-header file unchanged.
    Save(dlg, txt, "cancel");
    EXPECT_EQ(Count(qvtest::ReadFile(txt), kHeader), 1);
    Save(dlg, "", nullptr);
    EXPECT_EQ(Count(qvtest::ReadFile(txt), kHeader), 1);
}

TEST_F(StatDlg, ShowStatisticsShadesTheLocalArea)
{
    bool sawShade = false;
    QString title;
    // The zero-delay timer fires inside exec's event loop, looks at the visible top-level widgets,
    // and rejects the dialog so that ShowStatistics returns.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* shade = qobject_cast<TShadeDlg*>(w); shade && shade->isVisible())
                sawShade = shade->geometry() == QRect(10, 20, 300, 100);
            if (auto* dlg = qobject_cast<TStatDlg*>(w); dlg && dlg->isVisible()) {
                title = dlg->windowTitle();
                dlg->reject();
            }
        }
    });
    ShowStatistics(nullptr, Stats(), folder_, {}, QRect(10, 20, 300, 100));
    EXPECT_TRUE(sawShade);
    // Passing a rectangle makes the statistics local, hence this title.
    EXPECT_EQ(title, "'Local' Error Statistics");
}

} // namespace
