// The project properties and primary-model dialogs driven as a user would, offscreen; boxes,
// beeps and file or folder dialogs are answered through the layer's message log.
#include "projectmanager/managerdialogs/project_dialog.h"

#include "foundation/components/qt_test_app.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/managerdialogs/model_dialogs.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using qvcomptest::MessageLogged;
using qvcomptest::WhenModal;

namespace
{

// Every file or folder dialog opened after this gets the answer, until the next call or the unset
// in SetUp or TearDown; the third argument makes setenv overwrite an earlier answer.
void SetAnswer(const std::string& answer)
{
    ::setenv("QUORVEL_DIALOG_ANSWER", answer.c_str(), 1);
}

void Leave(QWidget* w)
{
    // sendEvent delivers the focus-out at once, so the edit's exit handling has already run when
    // the caller goes on.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// Types the values into the parameter dialog (in edit order) and presses OK.
void FillParams(TDefineModelDlg* d, const std::vector<std::pair<TSEdit*, const char*>>& values)
{
    // Each edit is left right after it is typed, in the given order; as the corner test shows,
    // leaving the top-left velocity also fills the other three corners.
    for (const auto& [edit, text] : values) {
        edit->SetText(text);
        Leave(edit);
    }
    // Accept leaves the dialog open when its check fails, so the callback can correct the values
    // and press OK again.
    d->Accept();
}

class ProjectDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        qvtest::ClearMessageLog();
        ::unsetenv("QUORVEL_DIALOG_ANSWER");
        // The temporary and control folders must exist before a dialog builds its model or writes
        // its lists.
        fs::create_directories(S2_GetProjTempDir());
        fs::create_directories(S2_GetCtrlDir());
        // The list files are deleted so each test starts with empty import and Vorlen histories;
        // the OK tests expect exactly one folder in them afterwards.
        fs::remove(S2_GetImpexDirListFile());
        fs::remove(S2_GetVorlenDirListFile());
        work = qvtest::MakeTempDir("work");
        impex = qvtest::MakeTempDir("impex");
        // The Vorlen folder's own name becomes the project name once a map is picked, so the
        // checks compare with its filename.
        vorlen = qvtest::MakeTempDir("Line12");
        owner = std::make_unique<QWidget>();
        // The owner is shown at a known place so the dialog's offset of (150, 150) from it can be
        // checked.
        owner->setGeometry(40, 40, 700, 560);
        owner->show();
    }
    void TearDown() override { ::unsetenv("QUORVEL_DIALOG_ANSWER"); }

    // A Vorlen project with the map "InitialMapSouth" and its parameter file.
    void MakeMap(const std::string& prm)
    {
        // The folder is spelt InitialMapSouth and gets the caption "Initial Map south"; the empty
        // qvvorlen.ppj lets the folder be chosen as a Vorlen project.
        const std::string map = vorlen + "/LineArrivalMap/InitialMapSouth";
        fs::create_directories(map);
        qvtest::WriteFile(map + "/lam.prm", prm);
        qvtest::WriteFile(vorlen + "/qvvorlen.ppj", "");
    }

    std::string VftFile()
    {
        const std::string file = impex + "/survey.vft";
        // Three verticals 500 apart, three nodes each 250 apart; the cells of the first two
        // verticals hold 1500 and 3000 m/s.
        std::string text;
        // Each line is number, x, z and velocity 1500 + 3x: nine nodes numbered 0 to 8, with 1500,
        // 3000 and 4500 on the three verticals.
        int n = 0;
        for (int x : {0, 500, 1000})
            for (int z : {-500, -250, 0})
                text += std::to_string(n++) + " " + std::to_string(x) + " " + std::to_string(z) +
                        " " + std::to_string(1500 + x * 3) + "\r\n";
        qvtest::WriteFile(file, text);
        return file;
    }

    // A new inversion project up to the built model: ASCII data, the import folder chosen,
    // the name typed and the VFT model imported.
    void NewProjectWithModel(TInvProjDlg& d)
    {
        TCQV2Project p;
        // A non-empty work folder makes a new project, so the model and project-folder checks
        // apply.
        p.Kind = pkRZStudy;
        d.SetProject(true, p, work);
        SetAnswer(impex);
        d.p_bnImpexClick();
        d.p_edXProj->SetText("Line7");
        // Method 3 is the VFT import; the import folder was answered just before.
        d.p_cbMethod->setCurrentIndex(3);
        d.p_cbMethodChange();
        SetAnswer(VftFile());
        d.p_bnModelClick();
        // On failure the message log is printed to show which box refused the model.
        ASSERT_EQ(d.ModelMethod(), 3) << qvtest::ReadFile(std::getenv("QUORVEL_MESSAGE_LOG"));
    }

    std::unique_ptr<QWidget> owner;
    std::string work;
    std::string impex;
    std::string vorlen;
};

} // namespace

TEST_F(ProjectDialogTest, NoDialogForAProjectWithoutKind)
{
    TCQV2Project p;
    p.Kind = pkNone;
    // With no kind, no dialog appears, so nothing is logged either.
    EXPECT_FALSE(DisplayProjectProprties(owner.get(), p, true, work));
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
}

TEST_F(ProjectDialogTest, OtherObservationsMeanTomographyFromFiles)
{
    TInvProjDlg d(owner.get());
    TCQV2Project p;
    p.Kind = pkRZStudy;
    d.SetProject(true, p, work);
    d.show();
    // A new inversion project starts on 2D profiling and layered-model study.
    EXPECT_TRUE(d.p_rbn2Dp->isChecked());
    EXPECT_TRUE(d.p_rbnLMS->isChecked());
    // Vorlen is chosen first to show that other observations also send the data source back to
    // ASCII files.
    d.p_rbnVorlen->click();
    d.p_rbnOther->click();
    EXPECT_TRUE(d.p_rbnTomo->isChecked());
    EXPECT_FALSE(d.p_rbnLMS->isEnabled());
    EXPECT_FALSE(d.p_rbnVorlen->isEnabled());
    EXPECT_TRUE(d.p_rbnASCII->isChecked());
    // Returning to 2D profiling restores layered-model study and the Vorlen choice.
    d.p_rbn2Dp->click();
    EXPECT_TRUE(d.p_rbnLMS->isChecked());
    EXPECT_TRUE(d.p_rbnVorlen->isEnabled());
    // The later pages wait for the folders: back to "Folders" with a beep.
    EXPECT_FALSE(d.ShowPage(ppModel));
    EXPECT_EQ(d.p_pcMain->currentIndex(), ppFolders);
    EXPECT_EQ(qvcomptest::BeepCount(), 1);
}

TEST_F(ProjectDialogTest, VorlenProjectChoice)
{
    TInvProjDlg d(owner.get());
    TCQV2Project p;
    p.Kind = pkRZStudy;
    d.SetProject(true, p, work);
    d.p_rbnVorlen->click();
    // The arrow shows while a Vorlen source is chosen but no map picked; it hides once a map is
    // taken.
    EXPECT_FALSE(d.p_imgArrow->isHidden());

    // A Vorlen2 project file is refused with the box, and the project list keeps no selection.
    SetAnswer(vorlen + "/QVVorlen2.ppj");
    d.p_bnDProjClick();
    EXPECT_TRUE(MessageLogged(
        "Sorry, direct access to Vorlen2 databases forbidden. Please, use ASCII file interface."));
    EXPECT_EQ(d.p_cbDProj->currentIndex(), -1);

    qvtest::WriteFile(vorlen + "/qvvorlen.ppj", "");
    // A Vorlen project without maps gives the information box and leaves the name empty.
    SetAnswer(vorlen + "/qvvorlen.ppj");
    d.p_bnDProjClick();
    EXPECT_TRUE(MessageLogged("Vorlen project has no line arrival maps"));
    EXPECT_TRUE(d.p_edXProj->Text().empty());
    EXPECT_EQ(d.p_cbDProj->currentIndex(), -1);

    // ScaleX=0 lies below the lowest accepted scale, so the picked map is refused; the log is
    // cleared so only this attempt's boxes count.
    MakeMap("[Shots]\r\nScaleX=0\r\nScaleZ=2\r\n");
    qvtest::ClearMessageLog();
    // Row 1 is the map under the project row; row 0 cannot be picked.
    WhenModal<TLAMDlg>([](TLAMDlg* lam) { lam->PickRow(1); });
    d.p_bnDProjClick();
    EXPECT_TRUE(MessageLogged("LAM Parameter file is absent or corrupted."));
    EXPECT_TRUE(d.p_edXProj->Text().empty());

    // With both scales in range the map is taken, the folder's name becomes the project name and
    // the scale is (1, 2).
    MakeMap("[Shots]\r\nScaleX=1\r\nScaleZ=2\r\n");
    WhenModal<TLAMDlg>([](TLAMDlg* lam) {
        EXPECT_EQ(lam->p_lvLAM->topLevelItem(0)->child(0)->text(0).toStdString(),
                  "Initial Map south");
        lam->PickRow(1);
    });
    d.p_bnDProjClick();
    EXPECT_EQ(d.p_edLAM->text().toStdString(), "Initial Map south");
    EXPECT_EQ(d.p_edXProj->Text(), fs::path(vorlen).filename().string());
    EXPECT_EQ(d.Scale(), FPoint(1, 2));
    EXPECT_TRUE(d.p_imgArrow->isHidden());
    // Back to files: the Vorlen choice goes, the scale returns to 1.
    d.p_rbnASCII->click();
    EXPECT_TRUE(d.p_edLAM->text().isEmpty());
    EXPECT_EQ(d.Scale(), FPoint(1, 1));
}

TEST_F(ProjectDialogTest, CornerModelThroughItsDialog)
{
    TInvProjDlg d(owner.get());
    TCQV2Project p;
    p.Kind = pkFATomography;
    d.SetProject(true, p, work);
    // Method 0, the corner model, needs no import folder, so its button is enabled at once.
    d.p_cbMethod->setCurrentIndex(0);
    d.p_cbMethodChange();
    ASSERT_TRUE(d.p_bnModel->isEnabled());

    // Zmin above Zmax is refused and the dialog stays; then the values are mended.
    WhenModal<TDefineModelDlg>([](TDefineModelDlg* m) {
        // Zmin 0 lies above Zmax -500, so OK is refused and the dialog stays open.
        FillParams(m, {{m->p_edXmin, "0"},
                       {m->p_edXmax, "1000"},
                       {m->p_edZmin, "0"},
                       {m->p_edZmax, "-500"},
                       {m->p_edVtl, "1800"},
                       {m->p_edM, "3"},
                       {m->p_edN, "4"}});
        EXPECT_TRUE(m->isVisible());
        EXPECT_TRUE(MessageLogged("Model rectangular is incorrect."));
        EXPECT_EQ(m->p_edVtr->Text(), "1800");
        EXPECT_EQ(m->p_edVbl->Text(), "1800");
        EXPECT_EQ(m->p_edVbr->Text(), "1800");
        // Only the Z edits are typed again; the other values stay from the first pass.
        FillParams(m, {{m->p_edZmin, "-500"}, {m->p_edZmax, "0"}});
    });
    d.p_bnModelClick();
    ASSERT_EQ(d.ModelMethod(), 0);
    EXPECT_TRUE(MessageLogged("Primary model has been created and stored."));
    EXPECT_EQ(d.ModelRect(), BCFRect(0, 0, 1000, -500));
    EXPECT_EQ(d.VelBounds(), FPoint(1800, 1800));
    EXPECT_DOUBLE_EQ(d.Axis(0).M, 1000 * 0.001); // min(100 c, 200)
    BCQuasiGrid g;
    // For a new project the dialog stores the model in the project temporary folder, from where it
    // is read back here.
    ASSERT_TRUE(g.LoadModelDb(S2_GetProjTempDir(), false, 1, true));
    EXPECT_EQ(g.GetNx(), 6);
    EXPECT_EQ(g.GetNz(), 5);
    // The values: X and Z masks from the resolution, the bounds shown with them.
    EXPECT_EQ(d.p_edFmtX->Text(), "999999.9");
    EXPECT_EQ(d.p_edXR->Text(), "1000.0");
    EXPECT_EQ(d.p_edZB->Text(), "-500.0");
    // V shows two decimals, while X and Z take one from their masks.
    EXPECT_EQ(d.p_edVL->Text(), "1800.00");
    // Choosing another method asks for a new model.
    d.p_cbMethod->setCurrentIndex(2);
    d.p_cbMethodChange();
    EXPECT_EQ(d.ModelMethod(), -1);
}

TEST_F(ProjectDialogTest, MGModelThroughItsDialog)
{
    TInvProjDlg d(owner.get());
    TCQV2Project p;
    p.Kind = pkFATomography;
    d.SetProject(true, p, work);
    // The MG file is looked up from the import folder, so that folder is chosen first; the answer
    // set next serves the file dialog that follows.
    SetAnswer(impex);
    d.p_bnImpexClick();
    const std::string mg = impex + "/frame.mg";
    // A CSV of curve number, X and Z under a header: curves 0 and 1, two points each.
    qvtest::WriteFile(mg, "\"Curve #\", \"X\", \"Z\"\r\n0,0,-10\r\n0,1000,-10\r\n1,0,-200\r\n"
                          "1,1000,-300\r\n");
    SetAnswer(mg);
    d.p_cbMethod->setCurrentIndex(2);
    d.p_cbMethodChange();
    WhenModal<TDefineMGModelDlg>([](TDefineMGModelDlg* m) {
        // The MG dialog hides the M edit and its label.
        EXPECT_TRUE(m->p_edM->isHidden());
        EXPECT_TRUE(m->p_labM->isHidden());
        FillParams(m, {{m->p_edXmin, "0"},
                       {m->p_edXmax, "1000"},
                       {m->p_edZmin, "-500"},
                       {m->p_edZmax, "0"},
                       {m->p_edVtl, "2000"},
                       {m->p_edN, "3"}});
    });
    d.p_bnModelClick();
    ASSERT_EQ(d.ModelMethod(), 2) << qvtest::ReadFile(std::getenv("QUORVEL_MESSAGE_LOG"));
    // Only the file name is kept as the source, without the import folder.
    EXPECT_EQ(d.ModelSource(), "frame.mg");
    BCQuasiGrid g;
    ASSERT_TRUE(g.LoadModelDb(S2_GetProjTempDir(), false, 1, true));
    EXPECT_EQ(g.GetNx(), 5);
    EXPECT_EQ(g.GetNz(), 3);
}

TEST_F(ProjectDialogTest, ABadModelFileIsSaidAndLeavesNoModel)
{
    TInvProjDlg d(owner.get());
    NewProjectWithModel(d);
    // An MG file whose curves skip a number: the box names its line, no model stands.
    const std::string mg = impex + "/gap.mg";
    qvtest::WriteFile(mg, "\"Curve #\", \"X\", \"Z\"\r\n1,0,-100\r\n1,1000,-100\r\n"
                          "3,0,-200\r\n3,1000,-200\r\n");
    // Choosing the MG method drops the VFT model the helper built.
    d.p_cbMethod->setCurrentIndex(2);
    d.p_cbMethodChange();
    EXPECT_EQ(d.ModelMethod(), -1);
    SetAnswer(mg);
    WhenModal<TDefineMGModelDlg>([](TDefineMGModelDlg* m) {
        FillParams(m, {{m->p_edXmin, "0"},
                       {m->p_edXmax, "1000"},
                       {m->p_edZmin, "-500"},
                       {m->p_edZmax, "0"},
                       {m->p_edVtl, "2000"},
                       {m->p_edN, "3"}});
    });
    qvtest::ClearMessageLog();
    d.p_bnModelClick();
    EXPECT_TRUE(MessageLogged("Curve numbering error (line 3)."));
    EXPECT_FALSE(MessageLogged("Primary model has been created and stored."));
    EXPECT_EQ(d.ModelMethod(), -1);
    // OK without a model is refused, and the Model page is shown.
    d.p_bnOkClick();
    EXPECT_TRUE(MessageLogged("Primary model is not defined or imported."));
    EXPECT_EQ(d.p_pcMain->currentIndex(), ppModel);

    // A VFT file the importer refuses: its code and line in the import box.
    const std::string vft = impex + "/bad.vft";
    // A single line with only three fields, where the VFT helper writes four.
    qvtest::WriteFile(vft, "0 0 0\r\n");
    d.p_cbMethod->setCurrentIndex(3);
    d.p_cbMethodChange();
    SetAnswer(vft);
    qvtest::ClearMessageLog();
    d.p_bnModelClick();
    EXPECT_TRUE(MessageLogged(
        "VFT import error #5.\\nFound when analyzing file line #1.\\nSee Help for details."));
    EXPECT_EQ(d.ModelMethod(), -1);
}

TEST_F(ProjectDialogTest, OkChecksKeepTheDialogOpenOnTheirPage)
{
    TInvProjDlg d(owner.get());
    NewProjectWithModel(d);
    // The model's bounds are 1500 .. 3000.
    EXPECT_EQ(d.p_edVL->Text(), "1500.00");
    // An existing Line7 folder is reported first, on the Folders page; result() 0 means the dialog
    // was neither accepted nor rejected.
    fs::create_directory(work + "/Line7");
    d.p_bnOkClick();
    EXPECT_TRUE(MessageLogged(
        "Project folder already exists. New project with such name cannot be created."));
    EXPECT_EQ(d.p_pcMain->currentIndex(), ppFolders);
    EXPECT_EQ(d.result(), 0);
    d.p_edXProj->SetText("Line8");

    // A mask without the decimal separator is refused on the Values page.
    d.p_edFmtV->SetText("9999");
    d.p_bnOkClick();
    EXPECT_TRUE(MessageLogged("Format mask string must include decimal point."));
    EXPECT_EQ(d.p_pcMain->currentIndex(), ppValues);
    d.p_edFmtV->SetText("9999.99");

    // A lower bound of 2000 narrows the model's 1500 and is refused; 1500.005 lies within about
    // half a step of the two-decimal V mask and passes.
    d.p_edVL->SetText("2000");
    d.p_bnOkClick();
    EXPECT_TRUE(MessageLogged("Velocity interval may by only extended."));
    d.p_edVL->SetText("1500.005");
    d.p_bnOkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Accepting saves the import folder list, which now holds just this test's folder.
    EXPECT_EQ(LoadFolderList(S2_GetImpexDirListFile(), false), std::vector<std::string>{impex});
}

TEST_F(ProjectDialogTest, NewProjectFilledFromTheDialog)
{
    MakeMap("[Shots]\r\nScaleX=1\r\nScaleZ=2\r\n");
    TCQV2Project p;
    p.Kind = pkRZStudy;
    bool acted = false;
    // The callback runs once the dialog is modal, so its steps act on the dialog
    // DisplayProjectProprties shows.
    WhenModal<TInvProjDlg>([&](TInvProjDlg* d) {
        acted = true;
        EXPECT_EQ(d->windowTitle().toStdString(), "Inversion Project Properties");
        EXPECT_EQ(d->pos() - owner->pos(), QPoint(150, 150));
        d->p_rbnVorlen->click();
        SetAnswer(impex);
        d->p_bnImpexClick();
        SetAnswer(vorlen + "/qvvorlen.ppj");
        WhenModal<TLAMDlg>([](TLAMDlg* lam) { lam->PickRow(1); });
        d->p_bnDProjClick();
        d->p_cbMethod->setCurrentIndex(3);
        d->p_cbMethodChange();
        SetAnswer(VftFile());
        d->p_bnModelClick();
        // Position 20, the slider's end, gives X its largest resolution M.
        d->p_tbarXPR->setValue(20);
        d->p_bnOkClick();
        // If OK was refused, the dialog is rejected so the modal loop ends and the assertions
        // below report the failure.
        if (d->isVisible())
            d->reject();
    });
    ASSERT_TRUE(DisplayProjectProprties(owner.get(), p, true, work))
        << qvtest::ReadFile(std::getenv("QUORVEL_MESSAGE_LOG"));
    ASSERT_TRUE(acted);
    EXPECT_EQ(p.Kind, pkRZStudy);
    EXPECT_TRUE(p.AreDataFromVorlen());
    EXPECT_TRUE(p.Is2DProfiling());
    EXPECT_EQ(p.Model, 3);
    // The source is stored within quotes.
    EXPECT_EQ(p.Source, "\"survey.vft\"");
    EXPECT_EQ(p.ProjectDir, work + "/" + fs::path(vorlen).filename().string());
    // The map folder as spelt on disk, though the dialog shows it in lower case.
    EXPECT_EQ(p.VorlenIMap, vorlen + "/LineArrivalMap/InitialMapSouth");
    EXPECT_EQ(p.Scale, FPoint(1, 2));
    EXPECT_EQ(p.Impex, impex);
    EXPECT_EQ(p.ModelRect, BCFRect(0, 0, 1000, -500));
    EXPECT_EQ(p.VelBounds, FPoint(1500, 3000));
    // X: c = 0.01, m = min(1, 500) = 1, at the last position r = m; Z: c = 0.005, m = 0.5,
    // r = 40 c = 0.2 at position 8 of 20 gives 0.01 + 8/20 (0.49) = 0.206.
    EXPECT_FLOAT_EQ(p.Resolution.x, 1.0f);
    EXPECT_NEAR(p.Resolution.y, 0.206, 1e-6);
    EXPECT_EQ(p.GetVarFormat('X'), "%8.0f"); // r = 1 needs no decimal
    EXPECT_EQ(p.GetVarFormat('Z'), "%8.1f");
    EXPECT_EQ(p.GetVarFormat('T'), "%6.3f");
    EXPECT_EQ(p.GetVarFormat('V'), "%7.2f");
    // The picked Vorlen folder is saved in its own list.
    EXPECT_EQ(LoadFolderList(S2_GetVorlenDirListFile(), false), std::vector<std::string>{vorlen});
}

TEST_F(ProjectDialogTest, OpenProjectShowsItsProperties)
{
    MakeMap("[Shots]\r\nScaleX=1\r\nScaleZ=2\r\n");
    TCQV2Project p;
    p.Kind = pkFATomography;
    p.Model = 1;
    p.SetVorlen(true);
    p.Set2DProfiling(true);
    p.ProjectDir = work + "/Line7";
    p.VorlenIMap = vorlen + "/LineArrivalMap/InitialMapSouth";
    p.Impex = impex;
    p.ModelRect = BCFRect(0, 0, 1000, -500);
    p.VelBounds = FPoint(1500, 3000);
    // X barely above two computation steps: the bar cannot move; Z of 20 c.
    p.Resolution = FPoint(0.02f, 0.1f);
    ASSERT_TRUE(p.SetVarFormat('X', "%8.2f"));
    TInvProjDlg d(owner.get());
    // An open project: not editable and with no work folder.
    d.SetProject(false, p, "");
    EXPECT_FALSE(d.IsNewProject());
    EXPECT_FALSE(d.p_gbKind->isEnabled());
    EXPECT_TRUE(d.p_rbnTomo->isChecked());
    EXPECT_TRUE(d.p_rbnVorlen->isChecked());
    EXPECT_EQ(d.p_edXProj->Text(), "Line7");
    EXPECT_EQ(d.p_cbDProj->currentText().toStdString(), vorlen);
    EXPECT_EQ(d.p_edLAM->text().toStdString(), "InitialMapSouth");
    EXPECT_EQ(d.p_cbImpex->currentText().toStdString(), impex);
    EXPECT_EQ(d.p_cbMethod->currentIndex(), 1);
    // The X mask comes from the stored %8.2f, and the X bounds are shown with its two decimals.
    EXPECT_EQ(d.p_edFmtX->Text(), "99999.99");
    EXPECT_EQ(d.p_edXR->Text(), "1000.00");
    EXPECT_EQ(d.p_edVU->Text(), "3000.00");
    EXPECT_FALSE(d.p_gbFmt->isEnabled());
    // X: C = 0.01, so 0.02 is 2 C, the finest value; the slider gets a single position, is
    // disabled, and both labels show 0.020.
    EXPECT_EQ(d.p_tbarXPR->maximum(), 1);
    EXPECT_FALSE(d.p_tbarXPR->isEnabled());
    EXPECT_EQ(d.p_labXResM->text(), d.p_labXResC->text());
    EXPECT_EQ(d.p_labXResC->text().toStdString(), "0.020");
    // A maximum of 18 means M / C = 20, and 0.1 = 20 C puts the bar at its end.
    EXPECT_EQ(d.p_tbarZPR->maximum(), 18);
    EXPECT_EQ(d.p_tbarZPR->value(), 18);

    // An open project keeps its folders and map; its values come back as they were shown.
    TCQV2Project copy = p;
    // GetProject on an open project leaves its folders and map as they were.
    d.GetProject(copy);
    EXPECT_EQ(copy.ProjectDir, p.ProjectDir);
    EXPECT_EQ(copy.VorlenIMap, p.VorlenIMap);
    EXPECT_EQ(copy.GetVarFormat('X'), "%8.2f");
    EXPECT_FLOAT_EQ(copy.Resolution.y, 0.1f);
}

TEST_F(ProjectDialogTest, ModellingProjectsHaveNoOptionsPage)
{
    TCQV2Project p;
    p.Kind = pkModelling;
    bool acted = false;
    WhenModal<TModProjDlg>([&](TModProjDlg* d) {
        acted = true;
        EXPECT_EQ(d->windowTitle().toStdString(), "Modeling Project Properties");
        // Modelling projects hide the Options tab, open on Folders and hide the Vorlen project
        // group.
        EXPECT_FALSE(d->p_pcMain->isTabVisible(ppOptions));
        EXPECT_EQ(d->p_pcMain->currentIndex(), ppFolders);
        EXPECT_TRUE(d->p_gbDProj->isHidden());
        // Rejecting makes DisplayProjectProprties return false and leaves the project untouched.
        d->reject();
    });
    const TCQV2Project before = p;
    EXPECT_FALSE(DisplayProjectProprties(owner.get(), p, true, work));
    EXPECT_TRUE(acted);
    EXPECT_EQ(p.Kind, before.Kind);
    EXPECT_EQ(p.ProjectDir, before.ProjectDir);
}
