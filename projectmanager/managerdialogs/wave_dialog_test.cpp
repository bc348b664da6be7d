// The "Wave Manager" through DisplayWaveManager and on its own, driven as a user would; boxes,
// beeps, file and colour dialogs are answered through the layer's message log.
#include "projectmanager/managerdialogs/wave_dialog.h"

#include "foundation/components/qt_test_app.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/managerdialogs/add_wave_dialog.h"
#include "projectmanager/managerdialogs/brush_shape.h"
#include "tests/support/test_support.h"

#include "foundation/components/spin_edit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>
#include <functional>

using qvcomptest::BeepCount;
using qvcomptest::MessageLogged;
using qvcomptest::SendMouse;
using qvcomptest::WhenModal;

namespace
{

// The same texts as the dialog's messages, looked up in the message log.
constexpr const char* kCannotImport = "File cannot be imported.";
constexpr const char* kColorInUse = "Chosen color is already in use or reserved.";

// The first-arrival wave (0xFF0000) and two secondary waves.
TCQV2Waves ThreeWaves()
{
    // Insert(10) and Insert(23) are type + 10 × horizon: types 0 and 3 on horizons 1 and 2.
    TCQV2Waves waves;
    waves.Insert(10);
    waves.Insert(23);
    waves[1].NodeColor = 0x00AA00;
    waves[2].NodeColor = 0x0000AA;
    return waves;
}

// The answer the next file or colour dialog gives: a path, or a colour as a decimal number.
void SetAnswer(const std::string& answer)
{
    ::setenv("QUORVEL_DIALOG_ANSWER", answer.c_str(), 1);
}

class WaveDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The message log and the answer are cleared so that one test's boxes and answers do not
        // reach the next.
        qvuitest::App();
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        folder = qvtest::MakeTempDir("impex");
        owner = std::make_unique<QWidget>();
        // A fixed, shown owner gives a known centre for the dialog's centring check.
        owner->setGeometry(60, 40, 640, 520);
        owner->show();
    }
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }

    bool Display(TCQV2Waves& waves, bool adding, const std::function<void(TWaveDlg*)>& act)
    {
        bool acted = false;
        // The callback runs once the dialog is modal; acted proves it ran before the modal loop
        // ended.
        WhenModal<TWaveDlg>([&](TWaveDlg* d) {
            acted = true;
            act(d);
        });
        // Deleting is never allowed in these runs.
        const bool r = DisplayWaveManager(owner.get(), waves, folder, adding, false);
        EXPECT_TRUE(acted);
        return r;
    }

    // A shown dialog set up as DisplayWaveManager does it.
    std::unique_ptr<TWaveDlg> Open(const TCurveAttrVect& waves, bool adding = true)
    {
        auto d = std::make_unique<TWaveDlg>(owner.get());
        d->SetFlags(adding, false, folder);
        d->SetAttrVect(waves);
        d->show();
        return d;
    }

    static void ClickShape(QWidget* shape)
    {
        // Only the release is sent, as the shapes react to a left-button mouse up.
        SendMouse(shape, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    }

    // Adds a wave of the type and horizon through the popup command.
    static void AddWave(TWaveDlg* d, int type, int horizon)
    {
        // The add dialog is answered once modal: type index, horizon spin value, then OK.
        WhenModal<TAddWaveDlg>([type, horizon](TAddWaveDlg* a) {
            a->p_cbTypes->setCurrentIndex(type);
            a->p_sedHrzn->SetValue(horizon);
            a->p_bnOk->click();
        });
        d->UpdateWaveMenu();
        // Stops this helper only when adding is not allowed or a colour is still pending.
        ASSERT_TRUE(d->p_pmiWave_Add->isEnabled());
        d->p_pmiWave_Add->trigger();
    }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        qvtest::WriteFile(path, text);
        return path;
    }

    std::string folder;
    std::unique_ptr<QWidget> owner;
};

// ---- The form and its rows ----

TEST_F(WaveDialogTest, ShowsOneRowPerWaveWithItsSwatchAndType)
{
    TCQV2Waves waves = ThreeWaves();
    auto d = Open(waves);
    EXPECT_EQ(d->windowTitle(), "Wave Manager");
    // 185 is kWaveHelp of the form.
    EXPECT_EQ(d->HelpContext, 185u);
    QAbstractItemModel* model = d->p_lvObject->model();
    ASSERT_EQ(model->rowCount(), 3);
    // The leading blanks in the header leave room for the swatch in front of each ID.
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "      Wave ID");
    EXPECT_EQ(d->p_lvObject->header()->sectionSize(0), 75);
    const std::vector<int> colors = {0xFF0000, 0x00AA00, 0x0000AA};
    ASSERT_EQ(d->p_imlClrs.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->index(i, 0).data().toString().toStdString(),
                  std::to_string(waves[static_cast<std::size_t>(i)].ID));
        // The centre pixel of each swatch is its wave's node colour, in row order.
        const QImage swatch = d->p_imlClrs.Picture(i);
        EXPECT_EQ(FromQColor(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2)),
                  colors[static_cast<std::size_t>(i)]);
    }
    // The first row, ID 0, was selected by showEvent; with ID 0 the horizon label stays hidden.
    EXPECT_EQ(d->p_labType->text(), "Diving wave");
    EXPECT_FALSE(d->p_labHrzn->isVisible());
    d->SelectItem(2);
    // ID 23 has type 3 and horizon 23 / 10 = 2.
    EXPECT_EQ(d->p_labType->text(), "Head converted");
    EXPECT_TRUE(d->p_labHrzn->isVisible());
    EXPECT_EQ(d->p_labHrzn->text(), "Horizon  2");
    EXPECT_FALSE(d->p_bnShow->isVisible());
}

TEST_F(WaveDialogTest, AFirstArrivalProjectOpensNoPopupAndAddsNoWave)
{
    TCQV2Waves waves = ThreeWaves();
    const bool r = Display(waves, false, [this](TWaveDlg* d) {
        // Centred on the owner to within 4 pixels.
        const QPoint offset = d->geometry().center() - owner->geometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        QWidget* vp = d->p_lvObject->viewport();
        // The context menu event reaches the list, but with adding off PopupWaveMenu returns at
        // once.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), vp->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(vp, &e);
        EXPECT_FALSE(d->p_pmWave->isVisible());
        // Called directly, AddWave also refuses without adding allowed.
        d->AddWave();
        EXPECT_EQ(d->AttrList().size(), 3u);
        d->p_bnOk->click();
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(waves.size(), 3u);
    // Nothing was asked or refused: no box was logged.
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(WaveDialogTest, ThePopupOpensWhereAddingIsAllowed)
{
    auto d = Open(ThreeWaves());
    QWidget* vp = d->p_lvObject->viewport();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), vp->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(vp, &e);
    EXPECT_TRUE(d->p_pmWave->isVisible());
    // Closed by hand, since nothing answers the popup.
    d->p_pmWave->hide();
}

TEST_F(WaveDialogTest, ClosingWithoutOkLeavesTheWavesUntouched)
{
    TCQV2Waves waves = ThreeWaves();
    const bool r = Display(waves, true, [](TWaveDlg* d) {
        // A node shape change that rejecting the form must not carry into waves.
        d->p_bnNShape->click();
        d->reject();
    });
    EXPECT_FALSE(r);
    EXPECT_EQ(waves[0].NodeShape, 0);
}

// ---- A new wave ----

TEST_F(WaveDialogTest, NewWaveIdIsTypePlusTenTimesTheHorizonAndATakenOneCannotBeAccepted)
{
    TCQV2Waves waves = ThreeWaves();
    TAddWaveDlg a(owner.get(), waves);
    a.show();
    // The label shows the ID of the present type and horizon choice.
    EXPECT_EQ(a.p_labID->text(), "10");
    a.p_cbTypes->setCurrentIndex(3);
    a.p_sedHrzn->SetValue(4);
    // Type index 3 and horizon 4 give 3 + 10 × 4 = 43.
    EXPECT_EQ(a.p_labID->text(), "43");
    EXPECT_EQ(a.WaveID(), 43);
    a.p_bnOk->click();
    EXPECT_EQ(a.result(), QDialog::Accepted);

    waves.Insert(43);
    TAddWaveDlg taken(owner.get(), waves);
    taken.show();
    // The window must be active for the focus move to OK to be processed.
    QApplication::setActiveWindow(&taken);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&taken));
    taken.p_cbTypes->setCurrentIndex(3);
    taken.p_sedHrzn->SetValue(4);
    // Moving focus to OK with a taken ID beeps once, shows the message and pushes focus away from
    // OK.
    taken.p_bnOk->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(taken.p_labMes->text(), "This wave ID is already in use.");
    EXPECT_NE(QApplication::focusWidget(), taken.p_bnOk);
    taken.p_bnOk->click();
    EXPECT_TRUE(taken.isVisible());
    EXPECT_NE(taken.result(), QDialog::Accepted);

    // Horizon 5 makes ID 53, which is free, and the prompt returns.
    taken.p_sedHrzn->SetValue(5);
    EXPECT_EQ(taken.p_labMes->text(), "Define wave type and horizon ID");
    taken.p_bnOk->click();
    EXPECT_EQ(taken.result(), QDialog::Accepted);
    EXPECT_EQ(taken.WaveID(), 53);
}

TEST_F(WaveDialogTest, AnAddedWaveWaitsForAColourOfItsOwn)
{
    TCQV2Waves waves = ThreeWaves();
    const bool r = Display(waves, true, [this](TWaveDlg* d) {
        d->SelectItem(2); // the insertion lands before the current row
        // A shape edit made on wave 23 before the insertion.
        d->p_bnNShape->click();
        // Type 3 on horizon 1: ID 13, placed between 10 and 23.
        AddWave(d, 3, 1); // ID 13
        ASSERT_EQ(d->AttrList().size(), 4u);
        EXPECT_EQ(d->AttrList()[2].ID, 13);
        EXPECT_EQ(d->AttrList()[3].NodeShape, 1); // the edit of wave 23 went to its row
        EXPECT_EQ(d->ItemIndex(), 2);
        EXPECT_EQ(d->CurrentID(), 13);
        EXPECT_EQ(d->p_labType->text(), "Head converted");
        // The new wave now waits for a colour, with OK, the list and the Add item all disabled.
        EXPECT_TRUE(d->ColorPending());
        EXPECT_FALSE(d->p_bnOk->isEnabled());
        EXPECT_FALSE(d->p_lvObject->isEnabled());
        EXPECT_TRUE(d->p_imgArrow->isVisible());
        EXPECT_TRUE(d->p_labNode->font().underline());
        d->UpdateWaveMenu();
        EXPECT_FALSE(d->p_pmiWave_Add->isEnabled());

        // Another wave's colour and the reserved ones are refused.
        for (int refused : {0x00AA00, 0xFF0000, static_cast<int>(d->AttrList().SelColor),
                            static_cast<int>(d->AttrList().DefColor)}) {
            qvtest::ClearMessageLog();
            SetAnswer(std::to_string(refused));
            ClickShape(d->p_shpNode);
            EXPECT_TRUE(MessageLogged(kColorInUse)) << refused;
            EXPECT_TRUE(d->ColorPending());
            EXPECT_FALSE(d->p_bnOk->isEnabled());
        }
        // A colour of its own, chosen through the label "Node".
        SetAnswer(std::to_string(0x445566));
        // The label click goes through eventFilter because a colour is pending.
        SendMouse(d->p_labNode, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton,
                  Qt::NoButton);
        EXPECT_FALSE(d->ColorPending());
        EXPECT_TRUE(d->p_bnOk->isEnabled());
        EXPECT_TRUE(d->p_lvObject->isEnabled());
        EXPECT_FALSE(d->p_imgArrow->isVisible());
        EXPECT_FALSE(d->p_labNode->font().underline());
        // The shape and swatch of row 2 both carry the accepted colour.
        EXPECT_EQ(d->p_shpNode->BrushColor(), 0x445566);
        const QImage swatch = d->p_imlClrs.Picture(2);
        EXPECT_EQ(FromQColor(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2)), 0x445566);
        d->p_bnOk->click();
    });
    ASSERT_TRUE(r);
    ASSERT_EQ(waves.size(), 4u);
    EXPECT_EQ(waves[2].ID, 13);
    EXPECT_EQ(waves[2].NodeColor, 0x445566);
    EXPECT_EQ(waves[3].NodeShape, 1);

    const std::string project = qvtest::MakeTempDir("project");
    // The list with the added wave is saved and loaded again, to show it stays a valid project
    // wave list.
    ASSERT_TRUE(waves.Save(project));
    TCQV2Waves loaded;
    ASSERT_TRUE(loaded.Load(project));
    EXPECT_EQ(loaded.size(), 4u);
}

TEST_F(WaveDialogTest, EveryColourShapeAsksForTheWaveColour)
{
    auto d = Open(ThreeWaves());
    d->SelectItem(2);
    // The border, selection and default shapes' own colours, which must never change here.
    const TColor border = d->p_shpBord->BrushColor();
    const TColor sel = d->p_shpSel->BrushColor();
    const TColor def = d->p_shpDef->BrushColor();
    // Another wave's colour is refused from whichever shape it was asked.
    SetAnswer(std::to_string(0x00AA00));
    ClickShape(d->p_shpBord);
    EXPECT_TRUE(MessageLogged(kColorInUse));
    EXPECT_EQ(d->p_shpBord->BrushColor(), border);
    // The refusal left wave 23's colour (0x0000AA) as it was.
    EXPECT_EQ(d->p_shpNode->BrushColor(), 0x0000AA);
    // A free colour asked from the border, selection or default shape becomes the wave's.
    const std::vector<std::pair<TBrushShape*, int>> asks = {
        {d->p_shpBord, 0x101010}, {d->p_shpSel, 0x202020}, {d->p_shpDef, 0x303030}};
    // Each free colour goes to the wave, whichever shape asked for it.
    for (const auto& [shape, color] : asks) {
        SetAnswer(std::to_string(color));
        ClickShape(shape);
        EXPECT_EQ(d->p_shpNode->BrushColor(), color);
        EXPECT_EQ(d->AttrList()[2].NodeColor, color);
    }
    EXPECT_EQ(d->p_shpBord->BrushColor(), border);
    EXPECT_EQ(d->p_shpSel->BrushColor(), sel);
    EXPECT_EQ(d->p_shpDef->BrushColor(), def);
    const QImage swatch = d->p_imlClrs.Picture(2);
    // The swatch follows the last accepted colour.
    EXPECT_EQ(FromQColor(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2)), 0x303030);
}

// ---- Export and import ----

TEST_F(WaveDialogTest, ExportNeedsASecondaryWaveAndImportAnEmptyList)
{
    // A default list holds only the first wave: no export, import offered.
    auto one = Open(TCQV2Waves());
    one->UpdateWaveMenu();
    EXPECT_FALSE(one->p_pmiWave_Exp->isEnabled());
    EXPECT_TRUE(one->p_pmiWave_Imp->isEnabled());
    auto two = Open(ThreeWaves());
    two->UpdateWaveMenu();
    EXPECT_TRUE(two->p_pmiWave_Exp->isEnabled());
    EXPECT_FALSE(two->p_pmiWave_Imp->isEnabled());
    // The delete item stays hidden even though the menu is set up.
    EXPECT_FALSE(two->p_pmiWave_Del->isVisible());
}

TEST_F(WaveDialogTest, BadFilesAreRefusedAndChangeNothing)
{
    // The list line every case except the last three ends with, so only the named fault differs.
    const std::string tail = "255,13357268,20\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"the selection colour", "0,0,1,5,16711680,0,16777215,1,1\n10,0,1,5,43520,0,0,1,1\n"
                                 "20,0,1,5,255,0,0,1,1\n" +
                                     tail},
        {"the first wave's colour", "0,0,1,5,16711680,0,16777215,1,1\n"
                                    "10,0,1,5,16711680,0,0,1,1\n" +
                                        tail},
        {"a repeated identifier", "0,0,1,5,16711680,0,16777215,1,1\n10,0,1,5,43520,0,0,1,1\n"
                                  "10,0,1,5,170,0,0,1,1\n" +
                                      tail},
        {"identifier 0", "0,0,1,5,16711680,0,16777215,1,1\n0,0,1,5,43520,0,0,1,1\n" + tail},
        {"an identifier of no wave kind",
         "0,0,1,5,16711680,0,16777215,1,1\n15,0,1,5,43520,0,0,1,1\n" + tail},
        {"a malformed line", "0,0,1,5,16711680,0,16777215,1,1\n10,0,1,five,43520,0,0,1,1\n" + tail},
        // Without its last line the file's last wave would stand in for the list's integers.
        {"no list line", "0,0,1,5,16711680,0,16777215,1,1\n10,0,1,5,43520,0,0,1,1\n"
                         "20,0,1,5,170,0,0,1,1\n"},
        {"the first wave alone", "0,0,1,5,16711680,0,16777215,1,1\n" + tail},
        {"an empty file", ""},
    };
    // A list of the first wave only, so Import stays enabled through every case.
    auto d = Open(TCQV2Waves());
    for (const Case& c : cases) {
        qvtest::ClearMessageLog();
        // The bad file's path is the answer of the open dialog.
        SetAnswer(WriteFile("bad.uwl", c.text));
        d->UpdateWaveMenu();
        ASSERT_TRUE(d->p_pmiWave_Imp->isEnabled());
        d->p_pmiWave_Imp->trigger();
        EXPECT_TRUE(MessageLogged(kCannotImport)) << c.what;
        // The list still holds only its first wave and the view still shows one row.
        EXPECT_EQ(d->AttrList().size(), 1u) << c.what;
        EXPECT_EQ(d->p_lvObject->model()->rowCount(), 1) << c.what;
    }
    qvtest::ClearMessageLog();
    // A file that does not exist fails at reading its lines and gets the same message.
    SetAnswer(folder + "/absent.uwl");
    d->ImportWaves();
    EXPECT_TRUE(MessageLogged(kCannotImport));
}

TEST_F(WaveDialogTest, ExportedWavesImportIntoAFreshListInFileOrder)
{
    // Export: the extension is added and the file lists every wave and the list's integers.
    TCQV2Waves waves = ThreeWaves();
    auto d = Open(waves);
    // A name without extension; the export adds ".uwl".
    SetAnswer(folder + "/survey");
    d->UpdateWaveMenu();
    d->p_pmiWave_Exp->trigger();
    // The first logged line names the impex folder the save dialog opened in, as no start folder
    // was set yet.
    EXPECT_NE(qvtest::MessageLogLines().at(0).find(folder), std::string::npos);
    const std::string exported = folder + "/survey.uwl";
    // One line per wave, the first wave included, then the list line, each ended by CR LF.
    EXPECT_EQ(qvtest::ReadFile(exported), "0,0,1,5,16711680,0,16777215,1,1\r\n"
                                          "10,0,1,5,43520,0,12632256,1,1\r\n"
                                          "23,0,1,5,170,0,12632256,1,1\r\n"
                                          "255,13357268,20\r\n");
    // The open dialog now starts in the folder the export went to.
    EXPECT_EQ(d->p_dlgOpen.InitialDir, folder);

    // The name the extension makes was not asked about by the dialog: asked here.
    const std::string before = qvtest::ReadFile(exported);
    d->SelectItem(1);
    // A change that would show in the file if it were written again.
    d->p_bnNShape->click();
    qvtest::ClearMessageLog();
    ::setenv("QUORVEL_MESSAGE_ANSWER", "no", 1);
    d->ExportWaves();
    ::unsetenv("QUORVEL_MESSAGE_ANSWER");
    EXPECT_TRUE(MessageLogged("already exists.\\nDo you want to replace it?"));
    EXPECT_EQ(qvtest::ReadFile(exported), before);
    // A file that cannot be written is said so.
    qvtest::ClearMessageLog();
    // A folder that does not exist: the save fails and its error is shown.
    SetAnswer(folder + "/absent/survey.uwl");
    d->ExportWaves();
    EXPECT_TRUE(qvtest::MessageLogLines().back().find("Wave list cannot be exported.") !=
                std::string::npos);

    // A file whose waves are not in identifier order keeps its order.
    const std::string reordered =
        WriteFile("reordered.uwl", "0,0,1,5,16711680,0,16777215,1,1\n"
                                   "23,2,1,7,170,1,255,0,2\n10,0,1,5,43520,0,12632256,1,1\n"
                                   "255,13357268,20\n");
    TCQV2Waves fresh;
    // A colour that marks the list's own first wave, which import must keep instead of the file's.
    fresh[0].NodeColor = 0x777777;
    const bool r = Display(fresh, true, [&](TWaveDlg* w) {
        SetAnswer(reordered);
        w->UpdateWaveMenu();
        w->p_pmiWave_Imp->trigger();
        EXPECT_EQ(w->p_lvObject->model()->rowCount(), 3);
        EXPECT_EQ(w->p_imlClrs.Count(), 3);
        // The row selected before the import, row 0, is selected again.
        EXPECT_EQ(w->ItemIndex(), 0);
        w->p_bnOk->click();
    });
    ASSERT_TRUE(r);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[0].NodeColor, 0x777777);
    // Wave 23 stays ahead of wave 10, as in the file; the import does not sort by ID.
    EXPECT_EQ(fresh[1].GetAsString(), "23,2,1,7,170,1,255,0,2");
    EXPECT_EQ(fresh[2].GetAsString(), "10,0,1,5,43520,0,12632256,1,1");

    const std::string project = qvtest::MakeTempDir("project");
    // The imported list is saved and loaded again, to show it stays a valid project wave list.
    ASSERT_TRUE(fresh.Save(project));
    TCQV2Waves loaded;
    ASSERT_TRUE(loaded.Load(project));
    EXPECT_EQ(loaded.size(), 3u);
}

} // namespace
