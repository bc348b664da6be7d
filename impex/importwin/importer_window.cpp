/*
 * Gives importer programs a shared main window and program entry. The window passes the module
 * session's messages to the subclass's Dispatch and shows start refusals and notices. On close it
 * asks CloseImport for the result that is posted to the manager, and while busy_ is set the close
 * is blocked. RunImporterProgram builds the application and the session, takes the node, and runs
 * the event loop with the window the caller builds.
 */
#include "impex/importwin/importer_window.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "projectmanager/ipc/module_session.h"

#include <QApplication>
#include <QCloseEvent>

#include <exception>

TImporterWin::TImporterWin(TCModuleSession& session, const char* application, const char* title,
                           Qt::WindowFlags buttons, unsigned helpContext, QWidget* parent)
    : QMainWindow(parent), session_(session), helpContext_(helpContext)
{
    QApplication::setApplicationName(application);
    setWindowTitle(title);
    // The close button is always added, whatever buttons the subclass passes, and the fixed-size
    // hint keeps the frame from being resized.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   buttons | Qt::WindowCloseButtonHint);
}

TImporterWin::~TImporterWin() = default;

void TImporterWin::AttachSession()
{
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, kStartMessageImporters);
}

qvos::WindowHandle TImporterWin::Handle() const
{
    return session_.Handle();
}

void TImporterWin::Error(const std::string& text)
{
    MesBoxC(0, Handle(), text, "");
}

bool TImporterWin::StartRefused(const std::string& error)
{
    if (error.empty())
        return false;
    Error(error);
    close();
    return true;
}

void TImporterWin::StartDone(const std::string& notice)
{
    if (!notice.empty())
        MesBoxC(1, Handle(), notice, "");
    started_ = true;
}

void TImporterWin::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open and sends nothing to the manager. The user has to
    // close again once the import ends.
    if (busy_) {
        e->ignore();
        return;
    }
    std::string problem;
    // CloseImport runs before PostClose so the posted value is the import's final result. A
    // problem text is shown first but does not stop the close.
    const std::uint16_t result = CloseImport(&problem);
    if (!problem.empty())
        Error(problem);
    session_.PostClose(true, result);
    e->accept();
}

void TImporterWin::PostCommand(QWidget* focus, std::uint32_t message, bool repaintFirst)
{
    focus->setFocus();
    // repaintFirst lets the caller have the window drawn before the posted work begins.
    if (repaintFirst)
        repaint();
    qvos::PostMessage(Handle(), message, 0, 0);
}

void TImporterWin::p_bnHelpClick()
{
    S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), helpContext_);
}

void TImporterWin::p_ApEventHelp(unsigned context)
{
    // A zero context shows no help at all.
    if (context != 0)
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), context);
}

int RunImporterProgram(int argc, char** argv, const char* caption,
                       const std::function<std::unique_ptr<QWidget>(TCModuleSession&)>& window)
{
    QApplication app(argc, argv);
    qvui::InitApplication(app, argc, argv);
    TCModuleSession session;
    // If the session cannot begin or the node cannot be taken, the program returns 0 without
    // building a window.
    if (!session.Begin(2) || !session.TakeNode(caption))
        return 0;
    try {
        const std::unique_ptr<QWidget> main = window(session);
        main->show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        qvos::ShowError(caption, e.what());
        return 1;
    }
}
