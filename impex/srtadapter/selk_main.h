// The SRT data adapter's window: the project folder, the input and output files, the starting
// numbers and the gains. The conversion itself is SrtAdapter's work; the window asks the user,
// keeps the list of recent project folders and shows what happened.
#pragma once

#include "foundation/base/shared_memory.h"
#include "impex/srtadapter/srt_adapter.h"
#include "model/project/project.h"
#include "platform/os/transport.h"

#include <QMainWindow>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TCSpinEdit;
class TSEdit;

namespace qvui
{
class WindowPort;
}

inline constexpr unsigned kSelkHelpContext = 350;

class TMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    explicit TMainWin(QWidget* parent = nullptr);
    ~TMainWin() override;

    QLabel* p_panTop = nullptr;
    QComboBox* p_cbPrj = nullptr;
    QPushButton* p_bnPrj = nullptr;
    QWidget* p_panRes = nullptr;
    QLineEdit* p_edXRes = nullptr;
    QLineEdit* p_edZRes = nullptr;
    QLineEdit* p_edIn = nullptr;
    QPushButton* p_bnIn = nullptr;
    QLineEdit* p_edOut = nullptr;
    QPushButton* p_bnOut = nullptr;
    QWidget* p_panNums = nullptr;
    TSEdit* p_edSNum = nullptr;
    TSEdit* p_edRNum = nullptr;
    QWidget* p_panResGain = nullptr;
    TCSpinEdit* p_sedXGain = nullptr;
    TCSpinEdit* p_sedZGain = nullptr;
    QPushButton* p_bnRun = nullptr;
    QPushButton* p_bnHelp = nullptr;

    qvos::WindowHandle Handle() const;
    // False when another live window holds the adapter's handle block.
    bool Published() const { return published_ != nullptr; }
    bool Busy() const { return busy_; }
    const TCQV2Project& Project() const { return project_; }
    qvselk::SrtAdapter& Adapter() { return adapter_; }

    void FormActivate();
    void LoadProjectList();
    void ChooseProjectFile();
    void SelectProject();
    void ChooseInputFile();
    void ChooseOutputFile();
    void ConvertFile();
    void UpdateControls();
    void p_bnRunEnter();
    void p_bnHelpClick();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void Build();
    void Error(std::string_view text);
    std::string ListFile() const;

    qvui::WindowPort* port_ = nullptr;
    TSharedBlockHandle published_;
    bool busy_ = false;
    TCQV2Project project_;
    bool activated_ = false;
    qvselk::SrtAdapter adapter_;
    std::string projectStart_; // folder where the dialogs start next
    std::string inputStart_;
    std::string outputStart_;
};
