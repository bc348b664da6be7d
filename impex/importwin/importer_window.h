// The main window every importer program shares: it attaches itself to the module session,
// turns the session's messages over to the importer, refuses to close while an import runs,
// and at the close hands the import's result to the project manager.
#pragma once

#include "platform/os/transport.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TCModuleSession;

// Private command messages the importer windows post to themselves.
inline constexpr std::uint32_t kImporterLoadFile = 0x84D0;
inline constexpr std::uint32_t kImporterImport = 0x84CF;

class TImporterWin : public QMainWindow
{
    Q_OBJECT
  public:
    ~TImporterWin() override;

    qvos::WindowHandle Handle() const;
    bool Busy() const { return busy_; }
    bool Started() const { return started_; }

    void p_bnHelpClick();
    void p_ApEventHelp(unsigned context);

  protected:
    // The title, the window's own buttons besides the close and the help topic of the window.
    TImporterWin(TCModuleSession& session, const char* application, const char* title,
                 Qt::WindowFlags buttons, unsigned helpContext, QWidget* parent);

    // Called once the window is built: from here the session's messages reach Dispatch,
    // beginning with the start message.
    void AttachSession();
    virtual std::int64_t Dispatch(const qvos::Message& m) = 0;
    // Ends the import at the close; the result goes to the project manager, a problem to the
    // user.
    virtual std::uint16_t CloseImport(std::string* problem) = 0;

    // The frame of the start message: a refusal of the import is shown and closes the window
    // (true); once the window is filled, the import's notice is shown and the work may begin.
    bool StartRefused(const std::string& error);
    void StartDone(const std::string& notice);

    void closeEvent(QCloseEvent* e) override;
    void Error(const std::string& text);
    // The button's command: the focus moves off the button, then the message is posted so the
    // click returns before the work begins.
    void PostCommand(QWidget* focus, std::uint32_t message, bool repaintFirst = false);

    TCModuleSession& session_;
    bool busy_ = false;
    bool started_ = false;

  private:
    unsigned helpContext_;
};

// The program entry of an importer: the application, the session with the project manager,
// and the window; a failure to build the window is shown under the caption.
int RunImporterProgram(int argc, char** argv, const char* caption,
                       const std::function<std::unique_ptr<QWidget>(TCModuleSession&)>& window);
