// The observation importer's main window: the SRT file, the waves to import with the
// purpose and the receiver step, the status line, and the close with its record to the
// project manager. Reading, checking and building the tables is the Qt-free import's work;
// the window asks the user and shows what happened.
#pragma once

#include "impex/common/srt_import.h"
#include "impex/importwin/importer_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class TSEdit;

// Private messages of the window.
inline constexpr std::uint32_t kFarnLoadFile = kImporterLoadFile;
inline constexpr std::uint32_t kFarnImport = kImporterImport;
inline constexpr unsigned kFarnHelpContext = 26503;

class TFarnMainWin : public TImporterWin
{
    Q_OBJECT
  public:
    // The session has begun; the window attaches itself as the module's main window, which
    // posts 141 and the start message.
    explicit TFarnMainWin(TCModuleSession& session, QWidget* parent = nullptr);
    ~TFarnMainWin() override;

    QLabel* p_panTop = nullptr;
    QWidget* p_panMain = nullptr;
    QLineEdit* p_edFile = nullptr;
    QPushButton* p_bnFile = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QLabel* p_labMes = nullptr;
    QWidget* p_panCtrl = nullptr;
    QRadioButton* p_rbnTomo = nullptr;
    QRadioButton* p_rbnHorz = nullptr;
    TSEdit* p_edStep = nullptr;
    QListWidget* p_lbWave = nullptr;
    QMenu* p_pmWave = nullptr;
    QAction* p_pmiWave_Check = nullptr;
    QAction* p_pmiWave_Uncheck = nullptr;
    QAction* p_pmiWave_About = nullptr;

    const qvimpex::SrtObservationImport& Import() const { return *import_; }
    bool Fatal() const { return fatal_; }
    float Step() const { return step_; }
    int HorizonWave() const { return horizonWave_; }

    void StartImporter();
    void LoadSrtFile();
    void ImportObservations();
    void ShowStatus(int k);
    void UpdateControls();

    void p_bnFileClick();
    void p_bnStartClick();
    void p_rbnTomoClick();
    void p_lbWaveClickCheck(QListWidgetItem* item);
    void p_edStepChange();
    // True when the popup may open.
    bool p_pmWavePopup();
    void p_pmiWave_UncheckClick(bool check);
    void p_pmiWave_AboutClick();

  private:
    void Build();
    std::int64_t Dispatch(const qvos::Message& m) override;
    std::uint16_t CloseImport(std::string* problem) override;
    // The window after a fatal error or a completed import: help and closing only.
    void OnlyHelp();
    std::vector<int> CheckedWaves() const;

    std::unique_ptr<qvimpex::SrtObservationImport> import_;
    float step_ = 0.0f; // -1 while the step edit is empty
    bool tomography_ = true;
    int horizonWave_ = 0;
    bool fatal_ = false;
    bool checking_ = false; // the window itself changes check marks
    std::string srtFolder_;
    std::string txsFolder_;
};
