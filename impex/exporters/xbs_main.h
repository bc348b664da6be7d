// The main window shared by the four plain-text exporters: start-up on the node, the list of
// data kinds, the choice of the output file, the export button with its messages, help and the
// closing record to the caller. Each exporter derives its window and overrides the virtual
// operations; choosing and writing the data is theirs.
#pragma once

#include "model/project/project.h"
#include "platform/os/transport.h"
#include "projectmanager/ipc/test_control.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class TSEdit;

namespace qvui
{
class WindowPort;
}

// What the program's start hands to the window.
struct TCXbsStart {
    std::string nodeFolder;         // the first argument, as given
    qvos::WindowHandle caller = 0;  // the second: the window told when the exporter closes
    std::vector<long long> numbers; // the further (integer) arguments, in order
};

class TXbsMainWin : public QWidget
{
    Q_OBJECT
  public:
    static constexpr unsigned kHelpContext = 3471;

    explicit TXbsMainWin(const TCXbsStart& start, QWidget* parent = nullptr);
    ~TXbsMainWin() override;
    TXbsMainWin(const TXbsMainWin&) = delete;
    TXbsMainWin& operator=(const TXbsMainWin&) = delete;

    // The part of the construction that calls the derived window: fills the data list, opens
    // the window's endpoint, posts the start message to it and updates the controls.
    void Initialize();

    qvos::WindowHandle Handle() const;
    qvos::WindowHandle Caller() const { return caller_; }
    // True once the start-up has loaded the project and prepared the data.
    bool Started() const { return started_; }
    const std::string& ErrorMessage() const { return errorMessage_; }

    QComboBox* p_cbData = nullptr;
    QLabel* p_labCmnt = nullptr;
    QWidget* p_panPar = nullptr;
    TSEdit* p_edFile = nullptr;
    QToolButton* p_bnFile = nullptr;
    QPushButton* p_bnExp = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QFrame* p_panFoc = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Image1 = nullptr;

    void p_cbDataChange();
    void p_bnFileClick();
    void p_bnExpClick();
    void p_bnHelpClick();
    void p_ApEventHelp(unsigned context);

  protected:
    // In slot order. Base behaviour: nothing, 0, "Export" enabled exactly when a file is
    // chosen, nothing, no filter, nothing, the name unchanged, true.
    virtual void FillDataList() {}
    virtual void CloseData() {}
    // After the project is loaded: 0, or the text identifier of what stops the start-up.
    virtual int PrepareData() { return 0; }
    virtual void UpdateControls();
    virtual void DataKindChanged() {}
    virtual std::string GetFileFilter() { return {}; }
    virtual void AfterExportError() {}
    virtual std::string MakeFileName(const std::string& name) { return name; }
    // Writes the file; false (or a thrown text identifier) after putting the reason into
    // SetErrorMessage.
    virtual bool ExportData() { return true; }

    // The test control's dump: "key=value" lines of what a user reads; derived windows add
    // theirs.
    virtual void DumpTexts(std::string& out) const;

    void SetErrorMessage(std::string text) { errorMessage_ = std::move(text); }
    TCTestControl& TestControl() { return testControl_; }
    // The file the user chose (empty while none).
    std::string FileName() const;

    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

    TCQV2Project Project;
    std::string NodeDir;

  private:
    std::int64_t Dispatch(const qvos::Message& message);
    void StartUp();
    void Box(int kind, const std::string& text);

    std::string startFolder_;
    qvos::WindowHandle caller_ = 0;
    bool started_ = false;
    bool closed_ = false;
    bool placed_ = false;
    std::string errorMessage_;
    std::string dialogFolder_;
    qvui::WindowPort* port_ = nullptr;
    TCTestControl testControl_;
};
