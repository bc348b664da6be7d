// The reflector depth evaluator's main window: the result table in a grid in which only To can
// be edited, the fill, To, Zo and export commands in the grid's context menu, and the start and
// close records to the horizon builder that started it.
#pragma once

#include "projectmanager/ipc/child_session.h"
#include "workers/reflectordepth/quib_dm.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;

// The grid's view of the result table: a copy of the rows, read again after every change.
class TQuibGridModel : public QAbstractTableModel
{
  public:
    static constexpr int kToColumn = 2;

    explicit TQuibGridModel(TQuibDM& dm, QObject* parent = nullptr);
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    struct Row {
        std::int64_t key = 0;
        std::vector<std::string> texts;
    };
    TQuibDM& dm_;
    std::vector<Row> rows_;
};

class TQuibMainWin : public QWidget
{
  public:
    TQuibMainWin(TCChildSession& session, TQuibDM& dm);

    bool Busy() const { return busy_; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    std::int64_t Dispatch(const qvos::Message& m);
    void StartUp();
    void UpdateControls();
    void UpdateMenu();
    void RunCommand(int tag);
    int Export(int tag);
    void Fatal(int textId);
    void RegisterTestControl();

    TCChildSession& session_;
    TQuibDM& dm_;
    TQuibGridModel* model_ = nullptr;
    QLabel* p_panTop = nullptr;
    QTableView* p_dgdMain = nullptr;
    QMenu* p_pmMain = nullptr;
    std::vector<QAction*> items_;
    QStatusBar* p_sbMain = nullptr;
    QPushButton* p_bnClose = nullptr;
    QPushButton* p_bnHelp = nullptr;
    bool busy_ = false;
    bool started_ = false;
    // Test control: called while a command runs.
    std::function<void()> duringCommand_;
};
