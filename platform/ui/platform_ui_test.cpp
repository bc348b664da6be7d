// The Qt side: messages in the Qt event loop, control messages on the owning widget, the
// message-box hook and the start-up routine.
#include "platform/ui/platform_ui.h"

#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/process.h"
#include "platform/os/startup.h"
#include "platform/os/text_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace qvos;
using namespace std::chrono_literals;

namespace
{

// The command line InitApplication keeps: two arguments after the program name, the first a
// non-ASCII path with spaces.
char g_arg0[] = "qvplatformui_test";
char g_arg1[] = "/Проект 1/fp 2";
char g_arg2[] = "17";
// QApplication keeps argc by reference and argv for its whole life, so both live at namespace
// scope.
char* g_argv[] = {g_arg0, g_arg1, g_arg2, nullptr};
int g_argc = 3;

QApplication& App()
{
    // Built on first call and never deleted, so all tests share one application and
    // InitApplication runs once.
    static QApplication* app = [] {
        auto* a = new QApplication(g_argc, g_argv);
        // Must follow the QApplication's construction, which sets the locale from the environment;
        // StartUpRoutine then sees LC_NUMERIC "C".
        qvui::InitApplication(*a, g_argc, g_argv);
        return a;
    }();
    return *app;
}

// Runs the Qt event loop until done() or the limit.
bool RunUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // Past the limit the caller gets false, which its ASSERT turns into a failure rather than
        // a hang.
        if (t.elapsed() > limitMs)
            return false;
        // Short slices, so done() is rechecked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Counts close requests and accepts or ignores each by refuse, so a test sees a Close control go
// through the close handler, which may refuse.
class CloseCounter : public QWidget
{
  public:
    int closes = 0;
    bool refuse = false;

  protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// Puts a datagram on the endpoint's socket as another process would.
void SendRaw(WindowHandle target, const Message& m)
{
    // Writes the encoded message straight to the endpoint's Unix datagram socket, bypassing the
    // same-process path through the Qt queue.
    const std::vector<std::byte> bytes = EncodeDatagram(m);
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = EndpointPath(target);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(sock);
}

} // namespace

TEST(PlatformUi, StartUpRoutine)
{
    App();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // ParamCount leaves out the program name, and ParamStr past the last argument gives an empty
    // string.
    ASSERT_EQ(ParamCount(), 2u);
    EXPECT_EQ(ParamStr(1), "/Проект 1/fp 2");
    EXPECT_EQ(ParamStr(2), "17");
    EXPECT_EQ(ParamStr(3), "");
}

// The icon's pictures travel inside the library: a missing resource would leave an icon that
// is not null but draws nothing.
TEST(PlatformUi, EveryWindowShowsTheSuiteIcon)
{
    App();
    const QIcon icon = qvui::SuiteIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    // A pixmap that draws shows the embedded resources were actually found.
    EXPECT_FALSE(icon.pixmap(32, 32).toImage().isNull());
    QWidget window;
    // A fresh widget takes the application icon that InitApplication set.
    EXPECT_EQ(window.windowIcon().availableSizes(), icon.availableSizes());
}

TEST(PlatformUi, PostsFromThisProcessAndOthersReachTheDispatch)
{
    App();
    QWidget window;
    std::vector<std::uint64_t> got;
    // Parented to window, which deletes it. The dispatch records the wParam of each 0x8001 message
    // and answers every message with wParam*1000 + lParam: wParam 4 and lParam 2 give 4002.
    auto* port = new qvui::WindowPort(&window, [&](const Message& m) -> std::int64_t {
        if (m.message == 0x8001)
            got.push_back(m.wParam);
        return static_cast<std::int64_t>(m.wParam * 1000 + m.lParam);
    });
    EXPECT_EQ(qvui::FindWindowPort(port->handle()), port);

    // From a worker thread of this process: through the Qt event queue, in order.
    std::thread worker([&] {
        for (std::uint64_t i = 0; i < 50; ++i)
            PostMessage(port->handle(), 0x8001, i, 0);
    });
    // Joined first, so all 50 events are queued before the loop dispatches any.
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return got.size() == 50; }));

    // From another process: through the socket and the notifier. The peer echoes our posts.
    const std::string file = qvtest::MakeTempDir("peer") + "/handle";
    // Sixteen chars hold the eight hex digits of a 32-bit unsigned plus the null.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(port->handle()));
    const std::string bin = qvtest::BinDir().empty() ? ProgramDir() + "/../bin" : qvtest::BinDir();
    // The peer gets this window's handle in hex and a file to write its own handle into.
    auto peer = StartProcess({bin + "/qvtest_peer", "window", file, hex});
    ASSERT_NE(peer, nullptr);
    std::optional<std::string> text;
    // The assignment inside the lambda keeps the file's text for the parse below.
    ASSERT_TRUE(RunUntil([&] { return (text = ReadTextFile(file)).has_value(); }));
    const auto peerHandle = static_cast<WindowHandle>(std::stoul(*text, nullptr, 16));
    got.clear();
    for (std::uint64_t i = 0; i < 100; ++i)
        PostMessage(peerHandle, 0x8001, i, 0);
    // got was emptied of the worker's 50 first, so this counts only the peer's echoes.
    ASSERT_TRUE(RunUntil([&] { return got.size() == 100; }));
    for (std::uint64_t i = 0; i < 100; ++i)
        EXPECT_EQ(got[i], i);
    // The peer's handler sends to this window while we wait: the wait serves it.
    EXPECT_EQ(SendMessage(peerHandle, 0x8003, 4, 0, {}, port->handle()), 4002);
    PostMessage(peerHandle, 0x8005, 0, 0);
    EXPECT_TRUE(peer->Wait(5000ms));
}

TEST(PlatformUi, ControlMessagesActOnTheWidget)
{
    App();
    CloseCounter window;
    window.show();
    // No dispatch: only control messages arrive, and ApplyControl handles them.
    auto* port = new qvui::WindowPort(&window, nullptr);
    const WindowHandle h = port->handle();

    // As another process sends them: through the socket.
    Message m;
    m.kind = MessageKind::Control;
    m.target = h;
    m.message = static_cast<std::uint32_t>(ControlCode::Minimise);
    SendRaw(h, m);
    // Minimise runs showMinimized; Restore below clears the minimised state.
    ASSERT_TRUE(RunUntil([&] { return window.isMinimized(); }));
    m.message = static_cast<std::uint32_t>(ControlCode::Restore);
    SendRaw(h, m);
    ASSERT_TRUE(RunUntil([&] { return !window.isMinimized(); }));

    // The close handler decides.
    window.refuse = true;
    ASSERT_TRUE(PostControl(h, ControlCode::Close));
    ASSERT_TRUE(RunUntil([&] { return window.closes == 1; }));
    // Refused, the close is counted and the window stays shown.
    EXPECT_TRUE(window.isVisible());
    window.refuse = false;
    ASSERT_TRUE(PostControl(h, ControlCode::Close));
    ASSERT_TRUE(RunUntil([&] { return window.closes == 2; }));
    EXPECT_FALSE(window.isVisible());
}

TEST(PlatformUi, PortGoesWithItsWindow)
{
    App();
    WindowHandle h;
    {
        QWidget window;
        // The port is the window's child, so both die at the block's end, and the destructor drops
        // the handle from the port map.
        h = (new qvui::WindowPort(&window, nullptr))->handle();
        EXPECT_TRUE(IsWindowAlive(h));
    }
    EXPECT_FALSE(IsWindowAlive(h));
    EXPECT_EQ(qvui::FindWindowPort(h), nullptr);
    // A post to the vanished handle reports failure.
    EXPECT_FALSE(PostMessage(h, 1, 0, 0));
}

TEST(PlatformUi, MessageBoxShowsKindCaptionAndButtons)
{
    App();
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    // Its handle becomes the box owner, which OwnerWidget maps back to this widget.
    auto* port = new qvui::WindowPort(&owner, nullptr);

    // Real boxes only without the message log.
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    QWidget* parent = nullptr;
    // ShowMessage blocks in the box's exec; this zero-delay timer fires inside that modal loop,
    // reads the box and clicks No to end it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttonCount = static_cast<int>(box->buttons().size());
        parent = box->parentWidget();
        box->button(QMessageBox::No)->click();
    });
    MessageRequest r;
    r.kind = MsgKind::WarningQuestion;
    r.caption = "Confirmation";
    r.text = "Delete the node?";
    r.buttons = MsgButtons::YesNo;
    r.owner = port->handle();
    const MsgAnswer answer = ShowMessage(r);
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    EXPECT_EQ(answer, MsgAnswer::No);
    EXPECT_EQ(caption, "Confirmation");
    EXPECT_EQ(text, "Delete the node?");
    // WarningQuestion maps to the Warning icon, and YesNo gives two buttons.
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttonCount, 2);
    EXPECT_EQ(parent, &owner);
}

TEST(PlatformUi, FileDialogHookTakesTheOldFilterForm)
{
    App();
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    const std::string dir = qvtest::MakeTempDir("dialog");
    QStringList filters;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        dialog->selectFile(QString::fromStdString(dir + "/picks.txt"));
        // QFileDialog's accept is protected; reached through QDialog, where it is public, the call
        // still runs the file dialog's override.
        static_cast<QDialog*>(dialog)->accept(); // as the Save button does
    });
    // The old form pairs descriptions and masks with '|': "Text files|*.txt;*.lst" becomes "Text
    // files (*.txt *.lst)"; "TXS files  (*.txs)" drops its shown mask and the double space;
    // "Picture (for print)" has no '*' after its '(' and keeps it, giving "Picture (for print)
    // (*.bmp)".
    const auto chosen = AskPath("save", "Save picks", dir,
                                "Text files|*.txt;*.lst|PNG files (*.png)|*.png|TXS files  "
                                "(*.txs)|*.txs|Picture (for print)|*.bmp|All files|*.*");
    // Queued after the save dialog closed; the rejected folder dialog yields no path.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    const auto cancelled = AskPath("folder", "Folder", dir, "");
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    EXPECT_EQ(title, "Save picks");
    EXPECT_EQ(filters,
              (QStringList{"Text files (*.txt *.lst)", "PNG files (*.png)", "TXS files (*.txs)",
                           "Picture (for print) (*.bmp)", "All files (*.*)"}));
    EXPECT_EQ(chosen, dir + "/picks.txt");
    EXPECT_FALSE(cancelled.has_value());
}

TEST(PlatformUi, OnlyASaveToAFileThatIsReplacedAsksAboutOverwriting)
{
    App();
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    const std::string dir = qvtest::MakeTempDir("overwrite");
    qvtest::WriteFile(dir + "/columns.vc", "X=10\n");
    // Only plain save asks before replacing the existing file, while save-append sets
    // DontConfirmOverwrite; both open in save mode.
    const std::pair<const char*, bool> cases[] = {{"save", true}, {"save-append", false}};
    for (const auto& [kind, asks] : cases) {
        SCOPED_TRACE(kind);
        bool seen = false, confirms = false, saves = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            saves = dialog->acceptMode() == QFileDialog::AcceptSave;
            dialog->reject();
        });
        EXPECT_FALSE(AskPath(kind, "Export", dir, "VC files|*.vc").has_value());
        EXPECT_TRUE(seen);
        EXPECT_EQ(confirms, asks);
        EXPECT_TRUE(saves);
    }
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
}

TEST(PlatformUi, FileDialogMasksIgnoreCase)
{
    App();
    const std::string log = std::getenv("QUORVEL_MESSAGE_LOG");
    ::unsetenv("QUORVEL_MESSAGE_LOG");
    const std::string dir = qvtest::MakeTempDir("masks");
    // Two upper- or mixed-case names the mask must still match, and one it must not.
    qvtest::WriteFile(dir + "/DATA.SRT", "x");
    qvtest::WriteFile(dir + "/Line.Srt", "x");
    qvtest::WriteFile(dir + "/notes.txt", "x");
    QStringList listed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The open dialog is Qt's own, not the desktop's, so its list view can be found by object
        // name.
        auto* view = dialog->findChild<QListView*>("listView");
        ASSERT_NE(view, nullptr);
        // The folder is read in the background: wait until its files are listed.
        QElapsedTimer waited;
        waited.start();
        // Waits up to ten seconds for at least the two matching rows to appear.
        while (waited.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            const QAbstractItemModel* model = view->model();
            if (model && model->rowCount(view->rootIndex()) >= 2)
                break;
        }
        const QAbstractItemModel* model = view->model();
        for (int r = 0; model && r < model->rowCount(view->rootIndex()); ++r)
            listed << model->index(r, 0, view->rootIndex()).data().toString();
        dialog->reject();
    });
    const auto chosen = AskPath("open", "Select SRT File", dir, "SRT Files (*.srt)|*.srt");
    ::setenv("QUORVEL_MESSAGE_LOG", log.c_str(), 1);
    listed.sort();
    // Both .SRT spellings match *.srt because the case-sensitive flag was cleared; notes.txt is
    // left out.
    EXPECT_EQ(listed, (QStringList{"DATA.SRT", "Line.Srt"}));
    EXPECT_FALSE(chosen.has_value());
}

TEST(PlatformUi, GuardedRunTellsWhatEscapedIt)
{
    App();
    qvtest::ClearMessageLog();
    // A run that returns passes its exit code through and logs nothing.
    EXPECT_EQ(qvui::RunGuarded("TEST: QuorvelRZ", [] { return 7; }), 7);
    EXPECT_TRUE(qvtest::MessageLogLines().empty());
    const auto fail = []() -> int { throw std::runtime_error("endpoint refused"); };
    EXPECT_EQ(qvui::RunGuarded("TEST: QuorvelRZ", fail), 1);
    // The escaped exception becomes one tab-separated error line: kind, title, then what().
    EXPECT_EQ(qvtest::MessageLogLines(),
              std::vector<std::string>{"error\tTEST: QuorvelRZ\tendpoint refused"});
}

// A document opener still running after the short wait (a slow desktop, or one that runs the
// viewer itself) is watched in the event loop: its failure is reported there, on the GUI
// thread, and the window was never kept waiting for it.
TEST(PlatformUi, ADocumentOpenerThatFailsLateIsStillReported)
{
    App();
    const std::string dir = qvtest::MakeTempDir("opener");
    const std::string doc = dir + "/guide.html";
    qvtest::WriteFile(doc, "<p>guide</p>\n");
    const std::string gate = dir + "/gate";
    // The fake opener's read blocks on this FIFO until the test writes to it, so it fails only
    // when the test lets it.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // The fake opener fails (as xdg-open without a browser) once the test opens the gate.
    qvtest::WriteFile(dir + "/xdg-open", "#!/bin/sh\nread line < '" + gate + "'\nexit 3\n");
    ::chmod((dir + "/xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir + ":" + savedPath).c_str(), 1);

    bool late = false;
    bool onGuiThread = false;
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(OpenDocument(doc, [&] {
        late = true;
        onGuiThread = QThread::currentThread() == App().thread();
    }));
    // OpenDocument returned within kOpenerLimit though the opener is still blocked, and nothing
    // has been reported yet.
    EXPECT_LT(waited.elapsed(), kOpenerLimit.count());
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_FALSE(late);
    {
        // Writing a line unblocks the script's read, and it then exits with status 3.
        std::ofstream open(gate);
        open << "go\n";
    }
    // The end is noticed only while the event loop runs, through WatchEnd's notifier or timer, and
    // the report arrives on the GUI thread.
    EXPECT_TRUE(RunUntil([&] { return late; }));
    EXPECT_TRUE(onGuiThread);
}
