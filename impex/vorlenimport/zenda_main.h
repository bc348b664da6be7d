// The Vorlen importer's main window: the T-maps, the waves of the selected map, the import
// purpose, the receiver step, the status line and the close with its record to the project
// manager. Reading, checking and building the tables is the Qt-free import's work; the window
// asks the user and shows what happened.
#pragma once

#include "impex/common/vorlen_import.h"
#include "impex/importwin/importer_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class TSEdit;

// Private messages of the window.
inline constexpr std::uint32_t kZendaImport = kImporterImport;
inline constexpr unsigned kZendaHelpContext = 26502;

class TZendaMainWin : public TImporterWin
{
    Q_OBJECT
  public:
    // The session has begun; the window attaches itself as the module's main window, which
    // posts 141 and the start message.
    explicit TZendaMainWin(TCModuleSession& session, QWidget* parent = nullptr);
    ~TZendaMainWin() override;

    QFrame* p_panTop = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* p_panMain = nullptr;
    QListWidget* p_lvMap = nullptr;
    QListWidget* p_lbWave = nullptr;
    QRadioButton* p_rbnTomo = nullptr;
    QRadioButton* p_rbnHorz = nullptr;
    TSEdit* p_edStep = nullptr;
    QLabel* p_labMes = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QMenu* p_pmWave = nullptr;

    const qvimpex::VorlenImport& Import() const { return *import_; }
    int HorizonWave() const { return horizonWave_; }
    float Step() const { return step_; }

    void StartImporter();
    void ImportObservations();
    // The waves of the map row, and which of them can be checked.
    void LoadMapWaves(int row);
    void SetCheckableWaves();
    void CheckAll(bool on);

    void p_lbWaveClickCheck(QListWidgetItem* item);
    void p_rbnTomoClick();
    void p_edStepChange();
    void p_bnStartClick();
    // The help moves the focus to the map list first.
    void p_bnHelpClick();

  private:
    void Build();
    std::int64_t Dispatch(const qvos::Message& m) override;
    std::uint16_t CloseImport(std::string* problem) override;
    void ShowStatus(const std::string& text);
    void SetControls(bool on);
    std::vector<int> CheckedWaves() const;

    std::unique_ptr<qvimpex::VorlenImport> import_;
    float step_ = 0.0f;
    bool tomography_ = true;
    int horizonWave_ = 0;
    bool done_ = false;
    bool checking_ = false;
};
