// The implant in the window: the start refusals, the model top from an MG curve through the
// redefinition and the re-mesh, the base h-line entered by double clicks with its horizon,
// the edit-mode rules, Cancel and the close-time save discarding a pending implant, the
// data-source dialog's table offer and notice, and the curve attributes dialog.
#include "editors/modeleditor/curve_attr_dialog.h"
#include "editors/modeleditor/implant_dialogs.h"
#include "editors/modeleditor/tests/sabo_fixture.h"
#include "foundation/components/mem_image.h"
#include "foundation/components/qt_test_app.h"
#include "foundation/dbtables/table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace sabotest;
using qvcomptest::MessageLogged;
using qvcomptest::WhenModal;

namespace
{

// 9 verticals 12.5 apart (x 0 .. 100), 11 h-lines 2 apart (z 0 .. -20); waves 11 and 21.
nazlitest::TestProject Project(TCProjKind kind = pkModelling, int nx = 9,
                               std::vector<std::pair<int, int>> horizons = {})
{
    nazlitest::ModelLayout m;
    m.left = 0.0f;
    m.right = 100.0f;
    m.top = 0.0f;
    m.bottom = -20.0f;
    m.nx = nx;
    m.nz = 11;
    // Velocity 1500 above z -10 and 2500 below it.
    m.velocity = [](double, double z) { return z > -10.0 ? 1500.0 : 2500.0; };
    m.horizons = std::move(horizons);
    return nazlitest::TestProject(kind, m, {0, 11, 21}, 5.0f, 0.1f);
}

std::string Log()
{
    std::string all;
    for (const auto& l : qvtest::MessageLogLines())
        all += l + "\n";
    return all;
}

// Counts log lines that end with text, so text may be the tail of a longer message.
int Count(const std::string& text)
{
    int n = 0;
    for (const auto& l : qvtest::MessageLogLines())
        n += l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
    return n;
}

// Counts log lines that begin with "beep".
int Beeps()
{
    int n = 0;
    for (const auto& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0;
    return n;
}

// The cursor cell is reset, then GetCellInfo fills its column and row from x and z; the assertion
// fails if the point lies off the model.
void PointAt(TSaboMainWin& w, float x, float z)
{
    w.CursorCell = BCCellInfo();
    w.CursorCell.x = x;
    w.CursorCell.z = z;
    ASSERT_TRUE(w.Model.GetCellInfo(w.CursorCell, false));
}

// The cursor is placed first, because the triggered action works on the cell under the cursor.
void SelectAt(TSaboMainWin& w, QAction* item, float x, float z)
{
    PointAt(w, x, z);
    item->trigger();
}

// Compares the nodes of both axes, the velocities and the horizon count.
bool SameModel(const BCQuasiGrid& a, const BCQuasiGrid& b)
{
    return a.GetXX() == b.GetXX() && a.GetZZ() == b.GetZZ() && a.GetVV() == b.GetVV() &&
           a.GetHors() == b.GetHors();
}

// The top node is the last one in the vertical's block, since nodes are counted from the bottom.
float TopZ(const BCQuasiGrid& g, int vertical)
{
    return g.GetZZ()[static_cast<std::size_t>(vertical * g.GetNz() + g.GetNz() - 1)];
}

float HLineZ(const BCQuasiGrid& g, int vertical, int hline)
{
    return g.GetZZ()[static_cast<std::size_t>(vertical * g.GetNz() + g.GetNz() - 1 - hline)];
}

// Events are processed until done holds or 20 seconds pass. A timeout does not fail the test; the
// caller's own checks do.
void Pump(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Starts a model-top implant on the top row, its curve read from an MG file of a new top at
// z = -1; the window is then in state 1.
void StartTop(SaboStart& s, const std::string& mg)
{
    // The top row is selected at the cursor (50, -1).
    SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -1.0f);
    // The handler is registered before TopClick, since the dialog comes up after the command
    // returns.
    WhenModal<TImplantDlg>([mg](TImplantDlg* d) {
        // The curve number starts at 0, and 1 is set before OK.
        EXPECT_EQ(d->p_sedNum->value(), 0);
        d->SetFile(mg);
        d->p_sedNum->setValue(1);
        d->p_bnOk->click();
    });
    // true starts a model-top implant; false, used elsewhere, starts a base h-line.
    s.w->p_pmiSel_TopClick(true);
    // Returns once a curve has been read, or once the implant has been dropped.
    Pump([&] { return !s.w->RemeshCurve.Empty() || !s.w->ImplantPending(); });
}

std::string TopCurve()
{
    const std::string path = qvtest::MakeTempDir("top") + "/top.mg";
    // Three points at z -1 spread from x 0 to 99, one below each end of the model and one in the
    // middle.
    qvtest::WriteFile(path, "\"Curve #\", \"X\", \"Z\"\r\n1,0,-1\r\n1,50,-1\r\n1,99,-1\r\n");
    return path;
}

void Redefine(SaboStart& s, int method = 0)
{
    WhenModal<TInterpolDlg>([method](TInterpolDlg* d) {
        // The combo index is the method constant; 0 is the one these tests use by default.
        d->p_cbMet->setCurrentIndex(method);
        d->p_bnOk->click();
    });
    s.w->p_mmiMesh_ItplClick();
}

} // namespace

TEST(SaboImplant, TwoVerticalsRefuseBothCommands)
{
    const auto p = Project(pkModelling, 2);
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    SelectAt(*s.w, s.w->p_pmiGrid_SelAll, 50.0f, -5.0f);
    s.w->p_pmiSel_TopClick(true);
    s.w->p_pmiSel_TopClick(false);
    // Both the top and the base command give the same refusal, so it appears twice.
    EXPECT_EQ(Count("For this operation grid must have at least 3 verticals. "), 2) << Log();
    EXPECT_FALSE(s.w->ImplantPending());
}

TEST(SaboImplant, ModelTopFromAnMgCurveIsRemeshed)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    const BCQuasiGrid before = s.w->Model;
    StartTop(s, TopCurve());
    ASSERT_TRUE(s.w->ImplantPending()) << Log();
    EXPECT_TRUE(MessageLogged("3 points of 3 has been imported. ")) << Log();
    // After the read the curve is defined but not yet interpolated, so Make stays disabled.
    EXPECT_EQ(s.w->Edit.remeshState, sabo::rsDefined);
    EXPECT_TRUE(s.w->p_mmMesh->menuAction()->isVisible());
    EXPECT_FALSE(s.w->p_mmiMesh_Make->isEnabled());
    s.w->repaint(); // the curve over the model draws without a fault
    // The curve exported: the chosen name takes the extension ".mg".
    const std::string out = qvtest::MakeTempDir("exp") + "/curve.txt";
    // The environment variable answers the save-file dialog with this name.
    setenv("QUORVEL_DIALOG_ANSWER", out.c_str(), 1);
    s.w->p_mmiMesh_ExptClick();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_TRUE(MessageLogged("MG file successfully created.")) << Log();
    // ".txt" is swapped for ".mg"; the first 21 characters are exactly the header line with its
    // \r\n.
    EXPECT_EQ(qvtest::ReadFile(out.substr(0, out.size() - 4) + ".mg").substr(0, 21),
              "\"Curve #\", \"X\", \"Z\"\r\n");
    // A folder that is not there: the reason is told and nothing claims success.
    setenv("QUORVEL_DIALOG_ANSWER", "/nonexistent/dir/curve.mg", 1);
    s.w->p_mmiMesh_ExptClick();
    unsetenv("QUORVEL_DIALOG_ANSWER");
    EXPECT_NE(Log().find("File write error occurred."), std::string::npos) << Log();
    // The failed export adds no second success message.
    EXPECT_EQ(Count("MG file successfully created."), 1);
    Redefine(s);
    // A linear redefinition of the flat curve is accepted, and only then is Make enabled.
    ASSERT_EQ(s.w->Edit.remeshState, sabo::rsAccepted) << Log();
    EXPECT_TRUE(s.w->p_mmiMesh_Make->isEnabled());
    s.w->p_mmiMesh_MakeClick();
    EXPECT_FALSE(s.w->ImplantPending());
    for (int v = 0; v < 9; ++v) {
        EXPECT_FLOAT_EQ(TopZ(s.w->Model, v), -1.0f) << v;
        EXPECT_FLOAT_EQ(HLineZ(s.w->Model, v, 1), -2.0f) << v;
    }
    EXPECT_EQ(s.w->Model.GetHors(), 0) << "a new top adds no horizon";
    EXPECT_EQ(s.w->Model.GetVV(), before.GetVV()) << "the velocities outside the band come back";
    ASSERT_TRUE(s.w->p_bnGridUndo->isEnabled());
    s.w->p_bnGridUndo->trigger();
    EXPECT_TRUE(SameModel(s.w->Model, before)) << "Undo brings back the model of the start";
}

TEST(SaboImplant, CancelAndCloseDiscardThePendingImplant)
{
    const auto p = Project();
    BCQuasiGrid before;
    // The model as stored on disk, for comparing after Cancel and after closing.
    ASSERT_TRUE(before.LoadModelDb(p.modelNode, false, 1, false));
    {
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        StartTop(s, TopCurve());
        Redefine(s);
        ASSERT_EQ(s.w->Edit.remeshState, sabo::rsAccepted);
        // Cancel restores the model and empties both the point curve and the redefined curve.
        s.w->p_bnCancel->trigger();
        EXPECT_FALSE(s.w->ImplantPending());
        EXPECT_TRUE(SameModel(s.w->Model, before));
        EXPECT_TRUE(s.w->RemeshCurve.Empty());
        EXPECT_TRUE(s.w->NewCurve.empty());

        StartTop(s, TopCurve());
        Redefine(s);
        ASSERT_EQ(s.w->Edit.remeshState, sabo::rsAccepted);
        // Closing with an accepted but unembedded implant; the reload below shows the stored nodes
        // and velocities unchanged.
        ASSERT_TRUE(s.Close());
    }
    BCQuasiGrid back;
    ASSERT_TRUE(back.LoadModelDb(p.modelNode, false, 1, false));
    EXPECT_EQ(back.GetZZ(), before.GetZZ());
    EXPECT_EQ(back.GetVV(), before.GetVV());
}

TEST(SaboImplant, BaseHLineByDoubleClicksWithItsHorizon)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TSaboMainWin& w = *s.w;
    SelectAt(w, w.p_pmiGrid_SelAll, 50.0f, -5.0f);
    // The base h-line command waits for a row: the menu offers row selection but not cell
    // selection.
    w.p_pmiSel_TopClick(false);
    ASSERT_EQ(w.Edit.remeshState, sabo::rsBaseRow);
    EXPECT_TRUE(MessageLogged("Define the associated h-line by selecting the row under it."));
    EXPECT_FALSE(w.p_pmiGrid_SelCell->isVisible());
    EXPECT_TRUE(w.p_pmiGrid_SelRow->isVisible());
    // The row under h-line 3; the h-line represents the horizon of wave 21, entered by hand.
    WhenModal<TImplantDlg>([](TImplantDlg* d) {
        EXPECT_FALSE(d->p_rbnHrz->isEnabled()) << "not a layered-model study";
        d->p_cbnHrz->setChecked(true);
        d->p_cbWave->setCurrentIndex(1);
        d->WaveCloseUp();
        d->p_rbnMan->click();
        d->p_bnOk->click();
    });
    SelectAt(w, w.p_pmiGrid_SelRow, 50.0f, -7.0f);
    ASSERT_EQ(w.Edit.remeshState, sabo::rsDefined) << Log();
    EXPECT_EQ(w.HorToAdd.hline, 3);
    EXPECT_EQ(w.HorToAdd.id, 2);
    EXPECT_EQ(w.HorToAdd.origin, 1021);
    EXPECT_EQ(w.p_panMeshTxt->text().toStdString(), "Replacing H-Line 4");

    w.p_mmiMesh_EditClick();
    ASSERT_TRUE(w.Edit.EditMode());
    // x = 12.5 c - 6 falls inside cell column c, for columns 1 .. 7. With 9 verticals the last
    // column, 8, stays empty, so leaving edit mode is refused.
    for (int c = 1; c <= 7; ++c) {
        PointAt(w, 12.5f * c - 6.0f, -7.0f);
        w.ImplantDblClick(false, false);
    }
    EXPECT_EQ(w.RemeshCurve.Count(), 7);
    w.p_mmiMesh_EditClick();
    EXPECT_TRUE(MessageLogged("First and last grid columns must contain a curve point."));
    EXPECT_TRUE(w.Edit.EditMode());
    // Replace with the midpoint (Ctrl), then remove with Shift, then put back.
    PointAt(w, 30.0f, -7.0f);
    // The first flag is Shift and the second Ctrl. With Ctrl, column 3, at index 2, gets its side
    // midpoint instead of its node.
    w.ImplantDblClick(false, true);
    EXPECT_EQ(w.RemeshCurve[2].flag, 1);
    w.ImplantDblClick(true, false);
    EXPECT_EQ(w.RemeshCurve.Find(3), -1);
    w.ImplantDblClick(false, false);
    // x 95 fills column 8, completing the curve at 8 points.
    PointAt(w, 95.0f, -7.0f);
    w.ImplantDblClick(false, false);
    // A rubber band over one column deletes nothing.
    w.RBRect = BCFRect();
    // Only the left edge is set, at x 90.
    w.RBRect.left = 90.0f;
    w.p_pmRBgd_DelCrvClick();
    EXPECT_EQ(Beeps(), 1) << Log();
    EXPECT_EQ(w.RemeshCurve.Count(), 8);
    w.p_mmiMesh_EditClick();
    ASSERT_EQ(w.Edit.remeshState, sabo::rsDefined);
    // The curve is h-line 3 itself: the re-mesh keeps the nodes and declares the horizon.
    const std::vector<float> z = w.Model.GetZZ();
    Redefine(s, 1);
    ASSERT_EQ(w.Edit.remeshState, sabo::rsAccepted) << Log();
    w.p_mmiMesh_MakeClick();
    EXPECT_EQ(w.Model.GetZZ(), z);
    ASSERT_EQ(w.Model.GetHors(), 1);
    EXPECT_EQ(w.Model.Horizons()[0].hline, 3);
    EXPECT_EQ(w.Model.Horizons()[0].id, 2);
    EXPECT_EQ(w.Model.Horizons()[0].origin, 1021);
    // The wave colours are read so the new horizon's colour can be matched against wave 21's.
    std::vector<TCIntPoint> waves;
    w.Waves.GetWaveIdColors(waves, false);
    const auto wave21 =
        std::find_if(waves.begin(), waves.end(), [](const TCIntPoint& q) { return q.x == 21; });
    ASSERT_NE(wave21, waves.end());
    ASSERT_NE(wave21->y, 0) << "a colour the default would not give";
    EXPECT_EQ(w.Model.Horizons()[0].colour, wave21->y) << "the horizon shows its wave's colour";
}

TEST(SaboImplant, ShiftDelAsksBeforeDeletingTheCurve)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    StartTop(s, TopCurve());
    ASSERT_EQ(s.w->RemeshCurve.Count(), 3);
    // Shift+Del is not handled outside edit mode.
    EXPECT_FALSE(s.w->FormKeyDown(Qt::Key_Delete, Qt::ShiftModifier)) << "not in edit mode";
    s.w->p_mmiMesh_EditClick();
    EXPECT_TRUE(s.w->FormKeyDown(Qt::Key_Delete, Qt::ShiftModifier));
    EXPECT_TRUE(MessageLogged("Confirm deleting entire curve.")) << Log();
    // After the confirmation the whole curve is gone.
    EXPECT_TRUE(s.w->RemeshCurve.Empty());
}

TEST(SaboImplant, OutOfBandCurveStaysInterpolated)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // A dip of the top row's midpoint between two top nodes, then the top again far to the
    // right: the spline leaves the dip rising and bulges above the model top after it.
    const std::string path = qvtest::MakeTempDir("bulge") + "/b.mg";
    // x 0, 25 and 87.5 lie near the top at -0.01, with a dip to -1 at x 12.5 between them.
    qvtest::WriteFile(path, "h\n1,0,-0.01\n1,12.5,-1\n1,25,-0.01\n1,87.5,-0.01\n");
    StartTop(s, path);
    ASSERT_TRUE(s.w->ImplantPending());
    Redefine(s, 1);
    EXPECT_TRUE(MessageLogged("Interpolated curve comes out of remeshing band and cannot be "
                              "used. Build another one."))
        << Log();
    // The refused curve keeps the state rsInterpolated and is never accepted, so Make stays
    // disabled.
    EXPECT_EQ(s.w->Edit.remeshState, sabo::rsInterpolated);
    EXPECT_FALSE(s.w->p_mmiMesh_Make->isEnabled());
}

TEST(SaboImplant, HorizonTableOfferAndNotice)
{
    struct Case {
        TCProjKind kind;
        std::vector<std::pair<int, int>> horizons;
        bool offered;
        const char* notice;
    };
    // horizons lists the model's existing horizons; in the third case horizon 2 is already
    // present, which withholds the table.
    const Case cases[] = {
        {pkFATomography, {}, false, ""},
        {pkRZStudy, {}, true, ""},
        {pkRZStudy,
         {{2, 8}},
         false,
         "Horizon Builder file is discovered relating to wave 21. \nThe wave refers to horizon "
         "2 that is already used in this model. "},
    };
    for (const Case& c : cases) {
        const auto p = Project(c.kind, 9, c.horizons);
        qvdb::TableSchema schema{"hrzn21.db",
                                 {{"FN", qvdb::FieldType::LongInt},
                                  {"FX", qvdb::FieldType::Number},
                                  {"FZ", qvdb::FieldType::Number}},
                                 1,
                                 {}};
        // An empty horizon table for wave 21 in the model folder, so the dialog finds a table.
        qvdb::CreateTableFile(p.modelNode, schema);
        SaboStart s(p.modelNode);
        ASSERT_TRUE(s.Load());
        SelectAt(*s.w, s.w->p_pmiGrid_SelRow, 50.0f, -1.0f);
        // Takes the undo copy before the dialog is built directly on the window's model and curve.
        s.w->TakeUndo();
        TImplantSource src;
        src.model = &s.w->Model;
        src.project = &s.w->Project;
        src.hline = 3;
        src.waveIds = {11, 21};
        src.curve = &s.w->RemeshCurve;
        TImplantDlg d(s.w.get(), src);
        EXPECT_EQ(d.p_rbnHrz->isEnabled(), c.offered) << c.kind;
        // When the table is offered it is also the preselected source.
        EXPECT_EQ(d.p_rbnHrz->isChecked(), c.offered) << c.kind;
        EXPECT_EQ(d.Notice(), c.notice);
        if (c.offered) {
            // Its one point lies above the model: nothing taken, and the dialog stays open.
            {
                qvdb::Table t(p.modelNode, "hrzn21.db");
                t.Open();
                const qvdb::Value row[3] = {std::int64_t(1), 50.0, 5.0};
                t.AppendRecord(row);
                t.Close();
            }
            // The band is set up before OK, so the import has a strip to test its points against.
            ASSERT_TRUE(s.w->Model.InitRemesh(true));
            // The confirmation and the failed import are both logged, and OK returns false, so the
            // dialog stays open.
            EXPECT_FALSE(d.p_bnOkClick());
            EXPECT_TRUE(MessageLogged("You have chosen to use built horizon as a base h-line "
                                      "only. Please, confirm."));
            EXPECT_TRUE(MessageLogged("0 points of 1 has been imported. \\nImport failed."))
                << Log();
        }
        // Only the case with a notice checks how often it is shown.
        if (*c.notice) {
            d.show();
            Pump([] { return Count("2 that is already used in this model. ") > 0; });
            EXPECT_EQ(Count("2 that is already used in this model. "), 1) << Log();
            d.hide();
            d.show();
            QElapsedTimer t;
            t.start();
            // 700 ms of events after hiding and showing again, to see whether the notice comes up
            // a second time.
            while (t.elapsed() < 700)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_EQ(Count("2 that is already used in this model. "), 1) << "once an opening";
        }
    }
}

TEST(SaboImplant, CurveAttributesDialog)
{
    // A Qt application must exist before a dialog is built.
    qvcomptest::App();
    TCurveAttrVect list;
    TCurveDrawAttr a;
    a.ShowNodes = true;
    a.ShowLinks = true;
    list.push_back(a);
    const TCurveAttrVect before = list;
    {
        TCurveAttrDlg d;
        d.SetAttrVect(list);
        // The title is compared exactly as the dialog spells it.
        EXPECT_EQ(d.windowTitle().toStdString(), "Curve Deawing Attributes");
        std::string caption;
        int image = -1;
        // Item 0 of the object list is captioned as the implant curve, with image 0.
        d.p_lvObjectData(0, caption, image);
        EXPECT_EQ(caption, "Curve to implant");
        EXPECT_EQ(image, 0);
        EXPECT_FALSE(d.p_cbnNodes->isEnabled());
        EXPECT_FALSE(d.p_cbnLinks->isEnabled());
        EXPECT_FALSE(d.p_bnShow->isEnabled());
    }
    // Rejecting the dialog makes the call return false and leaves the list as it was.
    WhenModal<TCurveAttrDlg>([](TCurveAttrDlg* d) { d->reject(); });
    EXPECT_FALSE(RunCurveAttrDialog(nullptr, list));
    ASSERT_EQ(list.size(), before.size());
    EXPECT_EQ(list[0].NodeColor, before[0].NodeColor);
}

TEST(SaboImplant, FailedStartKeepsTheModelAndItsSelection)
{
    // A horizon on h-line 4 inside the selected strip: the strip cannot be re-meshed.
    const auto p = Project(pkModelling, 9, {{2, 4}});
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TSaboMainWin& w = *s.w;
    SelectAt(w, w.p_pmiGrid_SelAll, 50.0f, -5.0f);
    const BCQuasiGrid before = w.Model;
    // A copy of the undo model, to show that the refused start did not overwrite it.
    const BCQuasiGrid undo = w.UndoModel;
    w.p_pmiSel_TopClick(false);
    EXPECT_TRUE(MessageLogged("The strip must not include horizons because it will be remeshed."))
        << Log();
    EXPECT_FALSE(w.ImplantPending());
    EXPECT_TRUE(SameModel(w.Model, before));
    EXPECT_TRUE(w.Model.IsSelected()) << "the selection stays for another operation";
    EXPECT_TRUE(SameModel(w.UndoModel, undo));
}

TEST(SaboImplant, RefusedSourceDialogRestoresAndRedrawsTheModel)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    TSaboMainWin& w = *s.w;
    BCQuasiGrid before;
    ASSERT_TRUE(before.LoadModelDb(p.modelNode, false, 1, false));

    // The model top: the dialog posted at the start is closed.
    SelectAt(w, w.p_pmiGrid_SelRow, 50.0f, -1.0f);
    // Rejecting the source dialog drops the implant that TopClick began.
    WhenModal<TImplantDlg>([](TImplantDlg* d) { d->reject(); });
    w.p_pmiSel_TopClick(true);
    // The redraw counter before the events are processed; it must grow as the restored model is
    // drawn.
    int redraws = s.w->redraws;
    Pump([&] { return !w.ImplantPending(); });
    ASSERT_FALSE(w.ImplantPending());
    EXPECT_TRUE(SameModel(w.Model, before)) << "the velocities zeroed outside the band are back";
    EXPECT_GT(s.w->redraws, redraws) << "the picture shows the restored model";

    // A base h-line: the dialog of the row is closed.
    SelectAt(w, w.p_pmiGrid_SelAll, 50.0f, -5.0f);
    w.p_pmiSel_TopClick(false);
    ASSERT_EQ(w.Edit.remeshState, sabo::rsBaseRow);
    redraws = s.w->redraws;
    WhenModal<TImplantDlg>([](TImplantDlg* d) { d->reject(); });
    // The dialog for the base row comes up with this row selection and is rejected there.
    SelectAt(w, w.p_pmiGrid_SelRow, 50.0f, -7.0f);
    EXPECT_FALSE(w.ImplantPending());
    EXPECT_TRUE(SameModel(w.Model, before));
    EXPECT_GT(s.w->redraws, redraws);
}

TEST(SaboImplant, FailedRedefinitionAfterAnAcceptedOneCannotBeEmbedded)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    BCQuasiGrid before;
    ASSERT_TRUE(before.LoadModelDb(p.modelNode, false, 1, false));
    StartTop(s, TopCurve());
    Redefine(s);
    ASSERT_EQ(s.w->Edit.remeshState, sabo::rsAccepted) << Log();
    // A degree the three points cannot carry: the library refuses it.
    WhenModal<TInterpolDlg>([](TInterpolDlg* d) {
        d->p_cbMet->setCurrentIndex(sabo::cmPolynomial);
        // The range is widened, since the dialog limits the spin for three points. Degree 5 is
        // then refused by the library, as in the unit test.
        d->p_sedPrm->setRange(2, 10);
        d->p_sedPrm->setValue(5);
        d->p_bnOk->click();
    });
    s.w->p_mmiMesh_ItplClick();
    EXPECT_NE(Log().find("Curve representation error."), std::string::npos) << Log();
    // The failure drops the state back to rsDefined and disables Make, even though the previous
    // redefinition had been accepted.
    EXPECT_EQ(s.w->Edit.remeshState, sabo::rsDefined);
    EXPECT_FALSE(s.w->p_mmiMesh_Make->isEnabled());
    // Make is called anyway; the implant stays pending, showing nothing was embedded.
    s.w->p_mmiMesh_MakeClick();
    EXPECT_TRUE(s.w->ImplantPending()) << "nothing was embedded";
    s.w->p_bnCancel->trigger();
    EXPECT_TRUE(SameModel(s.w->Model, before));
}

TEST(SaboImplant, MouseDoubleClicksOnTheModelEditTheCurve)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    StartTop(s, TopCurve());
    ASSERT_EQ(s.w->RemeshCurve.Count(), 3) << Log();
    s.w->p_mmiMesh_EditClick();
    ASSERT_TRUE(s.w->Edit.EditMode());
    TMemImage* img = s.w->p_imgMain;
    // The pointer over the top row of cell column 3 (x 25 .. 37.5), as the user moves it there.
    const TPoint at = s.w->GridPlotter().RealToScreen(FPoint(30.0f, -1.0f));
    const QPoint pos(at.x, at.y);
    auto move = [&] {
        QMouseEvent e(QEvent::MouseMove, pos, img->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(img, &e);
    };
    // The move event sets CursorCell, which the double clicks that follow use.
    move();
    ASSERT_EQ(s.w->CursorCell.column, 3);
    // A plain double click adds a node point, flag 0, to the empty column 3.
    QTest::mouseDClick(img, Qt::LeftButton, Qt::NoModifier, pos);
    ASSERT_EQ(s.w->RemeshCurve.Count(), 4);
    EXPECT_EQ(s.w->RemeshCurve[s.w->RemeshCurve.Find(3)].flag, 0);
    // With Ctrl the side's midpoint takes the column's place; with Shift the point goes.
    QTest::mouseDClick(img, Qt::LeftButton, Qt::ControlModifier, pos);
    ASSERT_EQ(s.w->RemeshCurve.Count(), 4);
    EXPECT_EQ(s.w->RemeshCurve[s.w->RemeshCurve.Find(3)].flag, 1);
    QTest::mouseDClick(img, Qt::LeftButton, Qt::ShiftModifier, pos);
    EXPECT_EQ(s.w->RemeshCurve.Find(3), -1);
    EXPECT_EQ(s.w->RemeshCurve.Count(), 3);
}

TEST(SaboImplant, ManualInputStartsOnAnEmptyCurve)
{
    const auto p = Project();
    SaboStart s(p.modelNode);
    ASSERT_TRUE(s.Load());
    // Points an earlier read left, before the row it was read for could not be replaced.
    s.w->RemeshCurve.Put(2, 2, false);
    TImplantSource src;
    src.model = &s.w->Model;
    src.project = &s.w->Project;
    src.hline = 3;
    src.curve = &s.w->RemeshCurve;
    TImplantDlg d(s.w.get(), src);
    d.p_rbnMan->click();
    // Choosing manual input and pressing OK empties the curve, so input starts with no points.
    EXPECT_TRUE(d.p_bnOkClick());
    EXPECT_TRUE(s.w->RemeshCurve.Empty());
}
