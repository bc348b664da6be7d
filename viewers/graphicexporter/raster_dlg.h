// TRasterDlg: the graphic exporter's six-page dialog. It edits the picture task a viewer
// published, has the viewer render it, and previews, exports or prints the rendered picture.
#pragma once

#include "viewers/framework/picture_task.h"
#include "viewers/graphicexporter/export_rules.h"

#include <QDialog>
#include <QFont>
#include <QImage>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TCSpinEdit;
class TSEdit;

namespace qvui
{
class WindowPort;
}

// Tests build the dialog from start arguments: the caller's handle is the viewer window's port,
// blockName names the shared block holding the published task, pictureFile is the BMP the viewer
// writes, and decimals sets the digits of the domain edits. The constructor fills every page
// before returning.
class TRasterDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr unsigned kHelpContext = 8105;
    // These values index the tabs of p_pcMain. Tests query isTabEnabled(pgFile) and currentIndex()
    // against them, so their order must match the tab order.
    enum Page { pgCover = 0, pgSize, pgAxis, pgCap, pgFile, pgPrint };

    // With decimals 3, a domain bound of 10 shows as "10.000" in p_edHmax.
    explicit TRasterDlg(const gorse::StartArguments& args, QWidget* parent = nullptr);
    ~TRasterDlg() override;

    std::uint32_t Handle() const;
    const TCImageExpPrn& Task() const { return task_; }
    // True from construction until a render succeeds. Editing a size, toggling an axis or line
    // box, choosing a font, or a failed render makes it true again. While it is true, tests find
    // the file page, preview and export disabled.
    bool Outdated() const { return outdated_; }
    bool PrintSized() const { return printSized_; }

    // The buttons' actions, callable by tests as by a click.
    void CreateImage();
    void Preview();
    void Browse();
    void ExportFile();
    // Fills the print image and print size edits from the current mode's fields. In the tests, the
    // print button is enabled only after it succeeds and before PrintCancelClick empties those
    // edits.
    void PrintSizeClick();
    void PrintCancelClick();
    void PrintClick();
    void PrinterSetup();
    void HelpClick();
    // Tag 1 selects the title font. A chosen size is kept within 6 to 24 points and outdates the
    // picture; a cancelled request leaves the task and the picture as they were.
    void ChooseFont(int tag);

    // Controls, named as the form has them.
    QTabWidget* p_pcMain = nullptr;
    TSEdit* p_edW = nullptr;
    TSEdit* p_edH = nullptr;
    QCheckBox* p_cbnAux = nullptr;
    TSEdit* p_edAuxW = nullptr;
    TSEdit* p_edAuxH = nullptr;
    QLabel* p_labAux = nullptr;
    TSEdit* p_edHmin = nullptr;
    TSEdit* p_edHmax = nullptr;
    TSEdit* p_edVmin = nullptr;
    TSEdit* p_edVmax = nullptr;
    QCheckBox* p_cbnAxisH = nullptr;
    QRadioButton* p_rbTop = nullptr;
    QRadioButton* p_rbBot = nullptr;
    TCSpinEdit* p_sedH = nullptr;
    TSEdit* p_edNameH = nullptr;
    QCheckBox* p_cbnLineH = nullptr;
    QCheckBox* p_cbnAxisV = nullptr;
    QRadioButton* p_rbLeft = nullptr;
    QRadioButton* p_rbRight = nullptr;
    TCSpinEdit* p_sedV = nullptr;
    TSEdit* p_edNameV = nullptr;
    QCheckBox* p_cbnLineV = nullptr;
    TCSpinEdit* p_sedAxW = nullptr;
    QLabel* p_labAFont = nullptr;
    QLabel* p_labAFD = nullptr;
    TSEdit* p_edCap1 = nullptr;
    QLabel* p_labFont1 = nullptr;
    QLabel* p_labC1FD = nullptr;
    TSEdit* p_edCap2 = nullptr;
    QLabel* p_labFont2 = nullptr;
    QLabel* p_labC2FD = nullptr;
    TSEdit* p_edFile = nullptr;
    QPushButton* p_labFile = nullptr;
    QComboBox* p_cbGFmt = nullptr;
    QComboBox* p_cbMode = nullptr;
    QWidget* p_panPrn = nullptr;
    QLabel* p_labX = nullptr;
    QLabel* p_labDx = nullptr;
    QLabel* p_labZ = nullptr;
    QLabel* p_labDz = nullptr;
    TSEdit* p_edScaleH = nullptr;
    TSEdit* p_edScaleV = nullptr;
    TSEdit* p_edImgW = nullptr;
    TSEdit* p_edImgH = nullptr;
    TSEdit* p_edMargL = nullptr;
    TSEdit* p_edMargT = nullptr;
    TSEdit* p_edPrintW = nullptr;
    TSEdit* p_edPrintH = nullptr;
    QPushButton* p_labPrnSize = nullptr;
    QPushButton* p_labEsc = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnView = nullptr;
    QPushButton* p_bnExp = nullptr;
    QPushButton* p_bnPrint = nullptr;
    QPushButton* p_bnPrnSet = nullptr;
    QPushButton* p_bnHelp = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape and reject() end the dialog without a close event: the end routine runs there too.
    void done(int result) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

  private:
    // Deletes the picture file, keeps the job file and tells the viewer; runs once.
    void EndExport();
    // Set by the first EndExport, so closing after reject() neither tells the viewer again nor
    // repeats the file deletion.
    bool ended_ = false;
    void BuildPages();
    void LoadTask();
    void FillControls();
    void ReadControls();
    void UpdateEnabling();
    void ModeChanged();
    void MakeOutdated();
    void PageShown(int index);
    void ShowError(const std::string& text);
    void ShowFont(int tag);
    bool CheckPrintFields();
    TCFont1& FontOf(int tag);

    gorse::StartArguments args_;
    TCImageExpPrn task_;
    // Holds the picture read from the viewer's BMP. Its size, 720 x 440 for a 640 x 400 image in
    // the tests, becomes task_.PictureSize.
    QImage picture_;
    bool auxSent_ = false;
    bool outdated_ = true;
    bool printSized_ = false;
    bool jobDone_ = false;
    bool filling_ = false;
    qvui::WindowPort* port_ = nullptr;
};
