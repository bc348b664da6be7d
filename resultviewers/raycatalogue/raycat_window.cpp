/*
 * Base window of the ray catalogue tools. It shows a wrapped explanation above an inner layout
 * top_, with sources and couples grids side by side under their count labels. It works over three
 * tables in the session's node folder. Attach binds the window to the session and its child watch.
 * Dispatch then loads on the start message, re-enables the window on exporter end records and
 * hands every other message to OnMessage, which is empty here. Closing closes the tables and posts
 * the close record once, with 1 after LoadError and 0 otherwise.
 */
#include "resultviewers/raycatalogue/raycat_window.h"

#include "outside/messagebox/mesbox.h"
#include "platform/os/process.h"
#include "platform/ui/child_watch.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_grids.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TRayCatWin::TRayCatWin(TRayCatSession& session, const char* appTitle, const char* caption,
                       const QString& text, const QStringList& coupleColumns, QWidget* parent)
    : QWidget(parent), session_(session)
{
    QApplication::setApplicationDisplayName(appTitle);
    setWindowTitle(caption);
    setMinimumHeight(260);
    project_.SetDefault();

    auto* top = new QVBoxLayout(this);
    auto* explanation = new QLabel(text);
    explanation->setWordWrap(true);
    top->addWidget(explanation);
    top_ = new QVBoxLayout;
    top->addLayout(top_);
    p_labNoS = new QLabel;
    p_labNoR = new QLabel;
    p_gdbSrc = raycat::MakeGrid({"ID", "X      ", "Z   "});
    p_gdbCat = raycat::MakeGrid(coupleColumns);
    auto* grids = new QHBoxLayout;
    for (auto [title, label, grid] : {std::tuple{"Sources", p_labNoS, p_gdbSrc},
                                      std::tuple{"Receivers ", p_labNoR, p_gdbCat}}) {
        auto* column = new QVBoxLayout;
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(title));
        head->addWidget(label);
        head->addStretch();
        column->addLayout(head);
        column->addWidget(grid);
        grids->addLayout(column);
    }
    top->addLayout(grids, 1);

    // The folder comes from the session, so the session must have begun before the window is
    // built.
    for (qvdb::Table* t : {&p_tabSrc, &p_tabRcv, &p_tabCat})
        t->SetDatabaseName(session_.NodeFolder());
    p_tabCat.SetTableName(raycat::kCatalogueTable);
    p_tabSrc.SetTableName(raycat::kSourceTable);
    p_tabRcv.SetTableName(raycat::kReceiverTable);
    // A child of the spread viewer family keeps the system menu only.
    if (!session_.Choice().byManager)
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

TRayCatWin::~TRayCatWin() = default;

void TRayCatWin::Attach()
{
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, [this] { close(); });
    // The watch uses the port that session_.Attach opens, so it must be created after that call.
    children_ = std::make_unique<qvui::ChildWatch>(session_.Port(), this);
}

std::int64_t TRayCatWin::Dispatch(const qvos::Message& message)
{
    if (message.message == kStartMessageSolvers) {
        Load();
    } else if (message.message == ChannelMessage(ipcExporter)) {
        // The exporter's end record; its exit that follows does not enable the window again.
        if (message.senderPid == 0 || !children_ || !children_->Finish(message.senderPid))
            setEnabled(true);
    } else {
        OnMessage(message);
    }
    return 0;
}

void TRayCatWin::OnMessage(const qvos::Message&) {}

void TRayCatWin::Message(int kind, const std::string& text)
{
    MesBoxC(kind, session_.Handle(), text, "");
}

void TRayCatWin::LoadError(const std::string& text)
{
    // The failure flag is set before close so closeEvent posts 1 instead of 0.
    failed_ = true;
    Message(0, text);
    close();
}

void TRayCatWin::StartExporter()
{
    auto child =
        qvos::StartProcess(raycat::SpreadExporterArgs(project_.NodeDir, session_.Handle()));
    // An exporter that does not start leaves the window as it is, without a word.
    if (!child)
        return;
    // The window stays disabled while the exporter runs; the watch callback re-enables it when the
    // child ends.
    setEnabled(false);
    children_->Watch(std::move(child), [this](const qvui::ChildEnd&) { setEnabled(true); });
}

void TRayCatWin::closeEvent(QCloseEvent* event)
{
    // The guard makes a second close event neither close the tables again nor post a second close
    // record.
    if (!closed_) {
        closed_ = true;
        p_tabCat.Close();
        p_tabSrc.Close();
        p_tabRcv.Close();
        session_.PostClose(failed_ ? 1 : 0);
    }
    event->accept();
}
