// The project properties dialogs: TInvProjDlg ("Inversion Project Properties") for
// first-arrival tomography and layered-model study, TModProjDlg ("Modeling Project
// Properties") for modelling projects, and TLAMDlg, the list of a Vorlen project's line
// arrival maps. For a new project the dialog also builds the primary model in the project
// temporary folder; it only fills the project object, the caller makes the folders.
#pragma once

#include "model/project/project.h"
#include "projectmanager/managerdialogs/hovaux_export.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TSEdit;

class HOVAUX_API TLAMDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TLAMDlg(QWidget* parent = nullptr);

    QTreeWidget* p_lvLAM;

    // Lists the maps of the Vorlen project; false (after the information box) when it has none.
    bool SetProject(const std::string& vorlenFolder);
    // The caption of the picked map, once the dialog ended with OK.
    std::string Picked() const { return picked_; }
    // A double click on a row: every row but the first picks it.
    void PickRow(int row);

  private:
    void UpdatePictures();
    std::string picked_;
};

class HOVAUX_API TInvProjDlg : public QDialog
{
    Q_OBJECT
  public:
    // A file dialog of the form: its title, filter and the folder it opens in.
    struct TFileDialog {
        std::string Title;
        std::string Filter;
        std::string InitialDir;
    };

    explicit TInvProjDlg(QWidget* parent = nullptr);

    QTabWidget* p_pcMain;
    QWidget* p_pgOpts;
    QWidget* p_pgFold;
    QWidget* p_pgModel;
    QWidget* p_pgValue;
    QPushButton* p_bnOk;
    QPushButton* p_bnHelp;
    TFileDialog p_opnDlg;

    // Options.
    QGroupBox* p_gbData;
    QGroupBox* p_gbKind;
    QGroupBox* p_gbSource;
    QRadioButton* p_rbn2Dp;
    QRadioButton* p_rbnOther;
    QRadioButton* p_rbnTomo;
    QRadioButton* p_rbnLMS;
    QRadioButton* p_rbnVorlen;
    QRadioButton* p_rbnASCII;
    // Folders.
    QGroupBox* p_gbImpex;
    QComboBox* p_cbImpex;
    QPushButton* p_bnImpex;
    QGroupBox* p_gbProj;
    TSEdit* p_edXProj;
    QGroupBox* p_gbDProj;
    QLabel* p_labDProj;
    QComboBox* p_cbDProj;
    QPushButton* p_bnDProj;
    QLabel* p_labLAM;
    QLineEdit* p_edLAM;
    QLabel* p_imgArrow;
    // Model.
    QComboBox* p_cbMethod;
    QPushButton* p_bnModel;
    // Values.
    QGroupBox* p_gbFmt;
    TSEdit* p_edFmtX;
    TSEdit* p_edFmtZ;
    TSEdit* p_edFmtT;
    TSEdit* p_edFmtV;
    QGroupBox* p_gbBounds;
    TSEdit* p_edXL;
    TSEdit* p_edXR;
    TSEdit* p_edZT;
    TSEdit* p_edZB;
    TSEdit* p_edVL;
    TSEdit* p_edVU;
    QGroupBox* p_gbRes;
    QLabel* p_labXResC;
    QLabel* p_labZResC;
    QLabel* p_labXResM;
    QLabel* p_labZResM;
    QSlider* p_tbarXPR;
    QSlider* p_tbarZPR;

    virtual void UpdateControls();
    virtual void SetProject(bool editable, const TCQV2Project& project,
                            const std::string& workFolder);
    virtual void GetProject(TCQV2Project& project);

    bool IsNewProject() const { return new_; }
    bool IsEditable() const { return editable_; }
    int ModelMethod() const { return modelMethod_; }
    const BCFRect& ModelRect() const { return rect_; }
    BCFPoint VelBounds() const { return velBounds_; }
    BCFPoint Scale() const { return scale_; }
    const std::string& ModelSource() const { return source_; }
    const TResolutionAxis& Axis(int i) const { return axes_[static_cast<std::size_t>(i)]; }

    // The handlers, also for callers that drive the dialog without the mouse.
    void OptionClicked(QRadioButton* button);
    void p_cbImpexChange();
    void p_bnImpexClick();
    void p_bnDProjClick();
    void p_cbDProjChange();
    void p_cbMethodChange();
    void p_bnModelClick();
    // Leaving a mask edit; false (after the error box) when the mask is refused.
    bool FormatExit(TSEdit* edit);
    void BoundExit(TSEdit* edit);
    void TrackBarChange(int axis);
    void p_bnOkClick();
    // Asks to show a page; false (with a beep, another page shown) when it may not open yet.
    bool ShowPage(int page);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void PageChanging(int to);
    bool FoldersGiven() const;
    void LoadFolderLists(const std::string& impex, const std::string& vorlen);
    // Runs the primary-model method of the list's index; the model on success.
    std::optional<TPrimaryModel> RunMethod(int method);
    std::string AskFile(const char* title, const char* filter, std::string& folder);
    void SetupSliders();
    void ShowBounds(char letter);
    TSEdit* MaskEdit(char letter) const;
    void ProjectNameCleared();
    std::string ImpexFolder() const;
    std::string VorlenFolder() const;
    void SaveFolderLists();
    // What GetProject writes for both kinds of project.
    void FillProject(TCQV2Project& project) const;

    bool editable_ = false;
    bool new_ = false;
    std::string workFolder_;
    std::string source_;
    std::int8_t modelMethod_ = -1;
    BCFRect rect_;
    BCFPoint compRes_;
    BCFPoint physRes_;
    BCFPoint maxRes_;
    BCFPoint velBounds_;
    BCFPoint scale_ = FPoint(1.0f, 1.0f);

    std::array<TResolutionAxis, 2> axes_{};
    std::string vcFolder_;
    std::string mgFolder_;
    std::string vftFolder_;
    int shownPage_ = 0;
    bool loading_ = false;
    bool leaving_ = false;
};

class HOVAUX_API TModProjDlg : public TInvProjDlg
{
    Q_OBJECT
  public:
    explicit TModProjDlg(QWidget* parent = nullptr);

    void UpdateControls() override;
    void SetProject(bool editable, const TCQV2Project& project,
                    const std::string& workFolder) override;
    void GetProject(TCQV2Project& project) override;
};

// Shows the properties of the project, or defines a new one when workFolder is not empty:
// the modelling dialog for kind 0, the inversion dialog for kinds 1 and 2 (any other kind
// gives false with no dialog), at (150, 150) from the owner. True, with the project filled,
// when the user pressed OK; otherwise false and the project untouched.
HOVAUX_API bool DisplayProjectProprties(QWidget* owner, TCQV2Project& project, bool editable,
                                        const std::string& workFolder);
