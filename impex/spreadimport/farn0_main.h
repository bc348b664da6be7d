// The spread importer's main window: the SR0 file, the status line, the import command and
// the close with its record to the project manager. Reading, checking and building the tables
// is the Qt-free import's work; the window asks the user and shows what happened.
#pragma once

#include "impex/common/spread_import.h"
#include "impex/importwin/importer_window.h"

#include <cstdint>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Private messages of the window.
inline constexpr std::uint32_t kFarn0LoadFile = kImporterLoadFile;
inline constexpr std::uint32_t kFarn0Import = kImporterImport;
inline constexpr unsigned kFarn0HelpContext = 265;

class TFarn0MainWin : public TImporterWin
{
    Q_OBJECT
  public:
    // The session has begun; the window attaches itself as the module's main window, which
    // posts 141 and the start message.
    explicit TFarn0MainWin(TCModuleSession& session, QWidget* parent = nullptr);
    ~TFarn0MainWin() override;

    QFrame* p_panTop = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* p_panFile = nullptr;
    QLineEdit* p_edFile = nullptr;
    QLabel* p_labMes = nullptr;
    QPushButton* p_bnFile = nullptr;
    QPushButton* p_bnStart = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QLabel* p_labAbout = nullptr;

    const qvimpex::SpreadImport& Import() const { return *import_; }
    bool Fatal() const { return fatal_; }

    void StartImporter();
    void LoadSr0File();
    void ImportSpread();
    void UpdateControls();

    void p_bnFileClick();
    void p_bnStartClick();
    void p_labAboutClick();

  private:
    void Build();
    std::int64_t Dispatch(const qvos::Message& m) override;
    std::uint16_t CloseImport(std::string* problem) override;
    void ShowStatus(const std::string& text);
    // After a fatal error or a completed import: help, about and closing only.
    void OnlyHelp();

    std::unique_ptr<qvimpex::SpreadImport> import_;
    bool fatal_ = false;
    bool imported_ = false;
    std::string sr0Folder_;
};
