// What the windows of both ray catalogue tools share: the handshake with the launcher, the
// node's three tables, the grids of sources and couples with their counters, the spread
// exporter's start (the window stays disabled until the exporter ends) and the close that
// posts 142 (result 1 after a failed loading).
#pragma once

#include "foundation/dbtables/table.h"
#include "model/project/project.h"
#include "resultviewers/raycatalogue/raycat_session.h"
#include "resultviewers/raycatalogue/raycat_start.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QTableWidget;

namespace qvui
{
class ChildWatch;
}

class TRayCatWin : public QWidget
{
    Q_OBJECT
  public:
    ~TRayCatWin() override;

    QTableWidget* p_gdbSrc = nullptr;
    QTableWidget* p_gdbCat = nullptr;
    QLabel* p_labNoS = nullptr;
    QLabel* p_labNoR = nullptr;

    bool Loaded() const { return loaded_; }
    const qvdb::Table& Catalogue() const { return p_tabCat; }
    // Starts the spread exporter on the node; the window is disabled until it ends.
    void StartExporter();

  protected:
    TRayCatWin(TRayCatSession& session, const char* appTitle, const char* caption,
               const QString& text, const QStringList& coupleColumns, QWidget* parent);

    // The layout above the grids (the viewer puts its wave combo there).
    QBoxLayout* TopLayout() const { return top_; }
    // After the derived window is built: the launcher's handshake, 141 and the start message.
    void Attach();
    // The start message (0x84ED).
    virtual void Load() = 0;
    // Messages other than the start and the exporter's end.
    virtual void OnMessage(const qvos::Message& message);
    // An error during loading: its box, then the window closes with result 1.
    void LoadError(const std::string& text);
    void Message(int kind, const std::string& text);
    void closeEvent(QCloseEvent* event) override;

    TRayCatSession& session_;
    TCQV2Project project_;
    qvdb::Table p_tabSrc;
    qvdb::Table p_tabRcv;
    qvdb::Table p_tabCat;
    raycat::DisplayFormats formats_;
    bool loaded_ = false;
    bool failed_ = false;

  private:
    std::int64_t Dispatch(const qvos::Message& message);

    QBoxLayout* top_ = nullptr;
    std::unique_ptr<qvui::ChildWatch> children_;
    bool closed_ = false;
};
