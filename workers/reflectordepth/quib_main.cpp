/*
 * Shows a result table of per-source rows in a Qt grid where only the To column can be edited, and
 * runs the fill, To, Zo and export commands from the grid's context menu. TQuibGridModel keeps a
 * text copy of each row. Reload rebuilds it from dm_.p_tabQuib after every command, and setData
 * patches a single row after an edit. TQuibMainWin builds the widgets and attaches to the child
 * session; on the start message it loads the project and the table, and only then does the menu
 * come alive. While a command runs, busy_ blocks the menu, keys and closing. A test-control hook
 * lets another process query state, trigger items, send keys, dump the grid and close the window.
 */
#include "workers/reflectordepth/quib_main.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/close_hold.h"
#include "platform/ui/wait_cursor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>

namespace
{

constexpr unsigned kHelpTopic = 0xFFFFFFFF; // the help contents

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// field is what dm_.DisplayText formats for a cell; title is the horizontal header text.
struct Column {
    TCQuibField field;
    const char* title;
};
// The grid's columns in order; only To (column 2) takes edits.
constexpr Column kColumns[] = {
    {TCQuibField::FNs, "Source ID"}, {TCQuibField::FXs, "Source X"}, {TCQuibField::FT0, "To    "},
    {TCQuibField::FZ0, "Zo    "},    {TCQuibField::FOff, "Offset"},  {TCQuibField::FTo, "T     "},
};
// Derived from the array, so the header, the rows, setData and the dump all agree on six columns.
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// tag is both the command RunCommand switches on and the action's data; separatorAfter puts a menu
// separator after the entry.
struct Item {
    int tag;
    const char* caption;
    bool separatorAfter;
};
// The array order is the menu order; UpdateMenu enables qcFill only on an empty table and every
// other entry only on a non-empty one.
constexpr Item kItems[] = {
    {qcFill, "&Fill Table", true},
    {qcSetTo, "&Colum  To  = Column T     ", false},
    {qcClearTo, "Cle&ar  Column  To", true},
    {qcComputeZo, "C&ompute   Zo", true},
    {qcExportMG, "Export  ( X, Zo)  to  M&G File", false},
    {qcExportTXT, "&Save Table as  ASCII File", false},
};

// The To editor gets the window's key filter, so that it sees what is typed into the cell.
class FilteredDelegate : public QStyledItemDelegate
{
  public:
    // The delegate does not own filter; the window passes itself.
    FilteredDelegate(QObject* filter, QObject* parent)
        : QStyledItemDelegate(parent), filter_(filter)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            editor->installEventFilter(filter_);
        // Kept even when no editor was made; QPointer turns null once Qt deletes the editor.
        editor_ = editor;
        return editor;
    }
    // The open editor; a closed one is hidden at once but deleted only later.
    QWidget* Editor() const { return editor_ && editor_->isVisible() ? editor_.data() : nullptr; }

  private:
    QObject* filter_;
    // mutable because createEditor is const.
    mutable QPointer<QWidget> editor_;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TQuibGridModel::TQuibGridModel(TQuibDM& dm, QObject* parent) : QAbstractTableModel(parent), dm_(dm)
{
}

// The reset brackets the whole rebuild, so views drop their old indexes. An inactive table leaves
// the grid empty. On a TableError, the rows read so far stay and an error box is shown.
void TQuibGridModel::Reload()
{
    beginResetModel();
    rows_.clear();
    auto& t = dm_.p_tabQuib;
    try {
        if (t.Active()) {
            // The FR field index is looked up once; FR becomes each row's key for setData's
            // FindKey.
            const int fr = t.FieldIndex("FR");
            for (t.First(); !t.Eof(); t.Next()) {
                Row r;
                r.key = t.Fields(fr).AsInteger();
                for (const Column& c : kColumns)
                    r.texts.push_back(dm_.DisplayText(c.field));
                rows_.push_back(std::move(r));
            }
            // Leaves the cursor on the first record after the walk.
            t.First();
        }
    } catch (const qvdb::TableError& e) {
        qvos::ShowError("Error", e.what());
    }
    endResetModel();
}

int TQuibGridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TQuibGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TQuibGridModel::data(const QModelIndex& index, int role) const
{
    // The column is not checked; indexes of this model stay below kColumnCount, the size of every
    // texts vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // EditRole returns the same rounded text, so the editor opens on what the cell shows; setData
    // relies on this to spot an unchanged commit.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Q(rows_[index.row()].texts[index.column()]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TQuibGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < kColumnCount ? QString(kColumns[section].title)
                                                      : QVariant();
    // Rows are numbered from 1: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags TQuibGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only column 2, To, can be edited.
    if (index.column() == kToColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TQuibGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Other roles, columns and out-of-range rows are refused without touching the table.
    if (role != Qt::EditRole || index.column() != kToColumn || index.row() >= rowCount())
        return false;
    // Trimmed, so " 0.21 " compares and parses as "0.21".
    const std::string text(qvos::Trim(value.toString().toStdString()));
    Row& row = rows_[index.row()];
    // The editor starts from the rounded display text: committing it unchanged must neither
    // round the stored To nor void the row's Zo.
    if (text == row.texts[kToColumn]) {
        dm_.SetEditedByKeyboard(false);
        return true;
    }
    std::optional<double> to;
    // Empty text clears To. Text that does not parse beeps and returns false, so the table stays
    // untouched.
    if (!text.empty()) {
        to = qvos::ParseDouble(text);
        if (!to) {
            qvos::Beep();
            return false;
        }
    }
    auto& t = dm_.p_tabQuib;
    try {
        // The row is found by its FR key, not its grid position; a missing key returns false with
        // nothing edited.
        if (!t.FindKey({qvdb::Value(row.key)}))
            return false;
        // A To changed by hand (typed or pasted) makes the old Zo void.
        dm_.SetEditedByKeyboard(true);
        t.Edit();
        if (to)
            t.FieldByName("FT0").SetFloat(*to);
        else
            t.FieldByName("FT0").Clear();
        // The table's BeforePost clears the row's Zo.
        t.Post();
        // Every column is read again because Post changed Zo as well as To.
        for (int c = 0; c < kColumnCount; ++c)
            row.texts[c] = dm_.DisplayText(kColumns[c].field);
    } catch (const qvdb::TableError& e) {
        // Drops the half-made edit and the flag, so a later commit is not taken for a hand edit.
        t.Cancel();
        dm_.SetEditedByKeyboard(false);
        qvos::ShowError("Error", e.what());
        return false;
    }
    // The whole row is signalled because the Zo cell changed too.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnCount - 1));
    return true;
}

// ---------------------------------------------------------------------------------------------

TQuibMainWin::TQuibMainWin(TCChildSession& session, TQuibDM& dm) : session_(session), dm_(dm)
{
    setWindowTitle("Reflector Depth Evaluator");
    auto* layout = new QVBoxLayout(this);
    p_panTop = new QLabel(
        "Per source the observed time at the smallest offset. Accept or edit it as the vertical "
        "two-way time To, then compute the reflector elevation Zo under the source. The "
        "commands are in the grid's context menu.",
        this);
    p_panTop->setWordWrap(true);
    layout->addWidget(p_panTop);

    p_dgdMain = new QTableView(this);
    model_ = new TQuibGridModel(dm_, this);
    p_dgdMain->setModel(model_);
    // The view owns the delegate; passing the window as filter routes keys typed inside an editor
    // through eventFilter.
    p_dgdMain->setItemDelegate(new FilteredDelegate(this, p_dgdMain));
    p_dgdMain->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key opens the editor, so the first character typed reaches it.
    p_dgdMain->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    p_dgdMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    p_dgdMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view gets the same key filter as its editors.
    p_dgdMain->installEventFilter(this);
    layout->addWidget(p_dgdMain, 1);

    p_pmMain = new QMenu(this);
    for (const Item& it : kItems) {
        QAction* a = p_pmMain->addAction(it.caption);
        a->setData(it.tag);
        // Each action captures its own tag by value.
        connect(a, &QAction::triggered, this, [this, tag = it.tag] { RunCommand(tag); });
        items_.push_back(a);
        if (it.separatorAfter)
            p_pmMain->addSeparator();
    }
    connect(p_dgdMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // No menu while a command runs.
        if (busy_)
            return;
        UpdateMenu();
        p_pmMain->exec(p_dgdMain->viewport()->mapToGlobal(pos));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    p_bnClose = new QPushButton("Close", this);
    p_bnHelp = new QPushButton("Help", this);
    buttons->addWidget(p_bnClose);
    buttons->addWidget(p_bnHelp);
    layout->addLayout(buttons);
    p_sbMain = new QStatusBar(this);
    layout->addWidget(p_sbMain);
    // close() goes through closeEvent, which refuses while a command runs.
    connect(p_bnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(p_bnHelp, &QPushButton::clicked, this,
            [this] { S2_DisplayHelpTopic(session_.Handle(), S2_GetConHelpType(), kHelpTopic); });
    resize(640, 420);

    // Before StartUp, started_ is false, so the status bar stays empty and every menu item is
    // disabled.
    UpdateControls();
    RegisterTestControl();
    // 141 to the horizon builder and the start message to the window itself.
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, ipcChildQuib,
        TCIpmSenderId::ReflectorDepth, kStartMessageSolvers);
}

std::int64_t TQuibMainWin::Dispatch(const qvos::Message& m)
{
    // Only the start message acts; every message answers 0.
    if (m.message == kStartMessageSolvers)
        StartUp();
    return 0;
}

void TQuibMainWin::StartUp()
{
    // The project must load before the result table opens. started_ is set only when both succeed,
    // and it gates every menu item.
    if (!dm_.LoadProject())
        return Fatal(qtProject);
    if (!dm_.OpenResultTable())
        return Fatal(qtTable);
    model_->Reload();
    started_ = true;
    UpdateControls();
}

void TQuibMainWin::Fatal(int textId)
{
    p_sbMain->showMessage(Q(dm_.LastError()));
    // A file refused for what stands in its place is the user's to mend: the box says why.
    const std::string& why = dm_.LastError();
    MesBoxC(0, session_.Handle(),
            qvos::IsNodeFileRefusal(why) ? QuibText(textId) + "\n" + why : QuibText(textId), "");
    // The close is queued to the next turn of the event loop, after StartUp has returned.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TQuibMainWin::UpdateControls()
{
    // Help stays enabled while busy.
    p_bnClose->setEnabled(!busy_);
    p_dgdMain->setEnabled(!busy_);
    // The row count shows only once started and idle.
    if (!busy_ && started_)
        p_sbMain->showMessage(QString("Sources: %1").arg(model_->rowCount()));
}

void TQuibMainWin::UpdateMenu()
{
    try {
        // A pending edit is posted first, so RowCountZero sees the table as stored; a post failure
        // is shown, but the menu is still built.
        dm_.PostPending();
    } catch (const qvdb::TableError& e) {
        qvos::ShowError("Error", e.what());
    }
    const bool empty = dm_.RowCountZero();
    for (QAction* a : items_)
        a->setEnabled(started_ && (a->data().toInt() == qcFill ? empty : !empty));
}

int TQuibMainWin::Export(int tag)
{
    const bool mg = tag == qcExportMG;
    const auto chosen =
        qvos::AskPath("save", "Save As", dm_.ExportFolder(),
                      mg ? "ASCII MG Files (*.mg)|*.mg" : "Text Files (*.txt)|*.txt");
    // A cancelled or empty choice returns 0, so no error box appears.
    if (!chosen || chosen->empty())
        return 0;
    std::string file = *chosen;
    // A nonzero result stops before writing and becomes the text id of RunCommand's box.
    if (const int r = dm_.PrepareExportFile(file, mg ? ".mg" : ".txt"))
        return r;
    return mg ? dm_.ExportMG(file) : dm_.ExportTXT(file);
}

void TQuibMainWin::RunCommand(int tag)
{
    // Guards against re-entry from the menu or the test hook.
    if (busy_)
        return;
    busy_ = true;
    UpdateControls();
    int result = 0;
    int count = 0;
    // The To commands return a bool, so their error text is built here; the other commands return
    // a text id, with 0 meaning success.
    std::string failure;
    {
        qvui::WaitCursor wait;
        // The test hook calls close() here while busy_ is set, so closeEvent refuses it.
        if (duringCommand_)
            duringCommand_();
        switch (tag) {
        case qcFill:
            result = dm_.FillTable();
            break;
        case qcSetTo:
        case qcClearTo:
            if (!(tag == qcSetTo ? dm_.SetToFromT() : dm_.ClearTo()))
                failure = "Cannot change column To: " + dm_.LastError();
            break;
        case qcComputeZo:
            result = dm_.ComputeZ0(count);
            break;
        case qcExportMG:
        case qcExportTXT:
            result = Export(tag);
            break;
        default:
            break;
        }
        // Reloads inside the wait-cursor scope, even after a failure, so the grid shows whatever
        // the command changed.
        model_->Reload();
    }
    if (result != 0 || !failure.empty()) {
        p_sbMain->showMessage(Q(dm_.LastError()));
        MesBoxC(0, session_.Handle(), failure.empty() ? QuibText(result) : failure, "");
    } else if (tag == qcComputeZo && count > 0) {
        MesBoxC(1, session_.Handle(), QuibZoCountText(count), "");
    }
    // busy_ is cleared before the close below; otherwise closeEvent would ignore it.
    busy_ = false;
    UpdateControls();
    // The texts of strings 3, 4 and 5 end the program.
    if (result == qtNoWave || result == qtUnknown || result == qtNoModel)
        close();
}

void TQuibMainWin::closeEvent(QCloseEvent* e)
{
    if (busy_) {
        e->ignore();
        return;
    }
    const qvui::HoldOtherCloses held(this);
    try {
        // Posts an open edit before the window goes.
        dm_.PostPending();
    } catch (const qvdb::TableError& ex) {
        // The edit is lost; the user is told before the window goes.
        qvos::ShowError("Error", ex.what());
    }
    // Sends the close record to the parent.
    session_.PostClose(0);
    e->accept();
}

bool TQuibMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // Only key presses and shortcut overrides are filtered; all other events pass through.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, e);
    // While busy, every key is swallowed.
    if (busy_)
        return true;
    auto* k = static_cast<QKeyEvent*>(e);
    // Rows are never deleted.
    if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier))
        return true;
    // No sign and no exponent in To.
    const QString text = k->text();
    // Checked in every column and in editors, so typing "-0.2e1E" into To yields "0.21".
    if (text == "-" || text == "E" || text == "e")
        return true;
    if (e->type() == QEvent::KeyPress &&
        p_dgdMain->currentIndex().column() == TQuibGridModel::kToColumn) {
        // Example: a digit or Backspace counts as typing; an arrow key has no text and does not.
        const bool typing =
            !text.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete;
        if (typing)
            dm_.SetEditedByKeyboard(true);
    }
    return QWidget::eventFilter(watched, e);
}

// What a test may ask and do (projectmanager/ipc/test_control.h). Commands that may show boxes
// run after the answer.
void TQuibMainWin::RegisterTestControl()
{
    TCTestControl& test = session_.TestControl();
    test.Query(tqState, [this](std::int64_t) -> std::int64_t {
        // Bit 0 is started, bit 1 is busy: 3 means started with a command running.
        return (started_ ? 1 : 0) | (busy_ ? 2 : 0);
    });
    test.Query(tqMenu, [this](std::int64_t) -> std::int64_t {
        UpdateMenu();
        // One bit per enabled item at its tag: an empty table answers 1 << qcFill.
        std::int64_t bits = 0;
        for (QAction* a : items_)
            if (a->isEnabled())
                bits |= std::int64_t(1) << a->data().toInt();
        return bits;
    });
    test.Action(taMenu, [this](std::int64_t arg) -> std::int64_t {
        // The low 8 bits select the tag, and bit 8 asks for a close while the command runs;
        // example: qcSetTo | 0x100.
        const int tag = static_cast<int>(arg & 0xFF);
        const bool closeDuring = (arg & 0x100) != 0;
        UpdateMenu();
        QAction* item = nullptr;
        for (QAction* a : items_)
            if (a->data().toInt() == tag)
                item = a;
        // Answers -1 for an unknown tag or a disabled item.
        if (!item || !item->isEnabled())
            return -1;
        QTimer::singleShot(0, this, [this, item, closeDuring] {
            if (closeDuring)
                duringCommand_ = [this] { close(); };
            item->trigger();
            // The hook applies to this one trigger only.
            duringCommand_ = nullptr;
        });
        return 0;
    });
    test.Action(taKey, [this](std::int64_t arg) -> std::int64_t {
        // Bits 40 and up hold the row, bits 32–39 the column, bit 31 Ctrl, and the low 31 bits the
        // key; example: row 1, column 2, key '0' is (1 << 40) | (2 << 32) | 0x30.
        const int row = static_cast<int>(arg >> 40);
        const int column = static_cast<int>((arg >> 32) & 0xFF);
        const int key = static_cast<int>(arg & 0x7FFFFFFF);
        const bool ctrl = (arg & 0x80000000LL) != 0;
        if (row >= model_->rowCount() || column >= kColumnCount)
            return -1;
        const QModelIndex index = model_->index(row, column);
        auto* delegate = static_cast<FilteredDelegate*>(p_dgdMain->itemDelegate());
        // Moving to another cell first commits and closes any open editor, as leaving the cell by
        // hand would.
        if (p_dgdMain->currentIndex() != index) {
            if (QWidget* open = delegate->Editor())
                emit delegate->commitData(open), emit delegate->closeEditor(open);
            p_dgdMain->setCurrentIndex(index);
        }
        // Only printable ASCII without Ctrl carries text; Enter, Delete or F2 send no text.
        const QString text = key >= 0x20 && key < 0x7F && !ctrl ? QString(QChar(key)) : QString();
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // Qt's letter key codes are uppercase: 'e' becomes Key_E with the text "e".
        const int qtKey = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
        // The keys go to the open editor if there is one, otherwise to the view, where any key
        // opens an editor.
        QWidget* target = delegate->Editor() ? delegate->Editor() : p_dgdMain;
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(target, &release);
        // The delegate commits an edit through a queued call: done before the answer, so that
        // the test's next question sees the row as the user would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return 0;
    });
    test.Action(taClose, [this](std::int64_t) -> std::int64_t {
        QTimer::singleShot(0, this, [this] { close(); });
        return 0;
    });
    // Writes file plus ".txt" and answers 1 while the stream is still good, 0 otherwise.
    test.Action(taDump, [this, file = test.File()](std::int64_t) -> std::int64_t {
        std::ofstream out(file + ".txt");
        out << "caption=" << windowTitle().toStdString() << "\n"
            << "title=" << QApplication::applicationDisplayName().toStdString() << "\n"
            << "rows=" << model_->rowCount() << "\n";
        for (QAction* a : items_)
            out << "item" << a->data().toInt() << "=" << a->text().toStdString() << "\n";
        for (int c = 0; c < kColumnCount; ++c)
            out << "header" << c << "=" << kColumns[c].title << "\n";
        for (int r = 0; r < model_->rowCount(); ++r) {
            out << "row" << r << "=";
            for (int c = 0; c < kColumnCount; ++c)
                out << (c ? "|" : "")
                    << model_->data(model_->index(r, c), Qt::DisplayRole).toString().toStdString();
            out << "\n";
        }
        return out.good();
    });
}
