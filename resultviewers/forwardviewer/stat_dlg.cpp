/*
 * Shows the residual statistics of a ray set in two read-only tables, one for the absolute and one
 * for the relative residual, with a caption column and one coloured column per ray group, and
 * saves them as a text report. Fill puts statreport's table rows into both tables and writes a
 * fresh report header. Saving asks for a file, reads the tables' texts back, and appends them to a
 * copy of that header. ShowStatistics may first show a half-transparent frameless shade over a
 * screen rectangle; the shade lives until the modal dialog returns.
 */
#include "resultviewers/forwardviewer/stat_dlg.h"

#include "foundation/settings/settings.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

namespace
{

constexpr int kGroups = TCResidualStats::gCount;
// Text colours of the columns All Rays, Ea >= 0 and Ea < 0.
const QColor kColumnColours[kGroups] = {QColor(0x80, 0x00, 0x00), QColor(0x00, 0x00, 0x80),
                                        QColor(0x00, 0x40, 0x00)};

QTableWidget* MakeTable(QWidget* parent, bool headers)
{
    auto* t = new QTableWidget(0, 1 + kGroups, parent);
    t->setHorizontalHeaderLabels({"Statistic", "All Rays   ", "Ea >= 0   ", "Ea < 0   "});
    // Only the Ea table shows the column headers; the Er table below it reuses the same column
    // layout without them.
    t->horizontalHeader()->setVisible(headers);
    t->horizontalHeader()->setSectionsClickable(false);
    t->verticalHeader()->setVisible(false);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setShowGrid(true);
    // The tables only show; the focus stays with the panel above them.
    t->setFocusPolicy(Qt::NoFocus);
    t->setContextMenuPolicy(Qt::NoContextMenu);
    t->setColumnWidth(0, 100);
    for (int c = 1; c <= kGroups; ++c) {
        t->setColumnWidth(c, 75);
        t->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return t;
}

void FillTable(QTableWidget* t, const std::vector<statreport::Row>& rows)
{
    // The old items are cleared and the row count is set from rows, so a second Fill with fewer
    // rows leaves no stale lines. The table takes ownership of each new item.
    t->clearContents();
    t->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < t->rowCount(); ++r) {
        const statreport::Row& row = rows[static_cast<std::size_t>(r)];
        t->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.caption)));
        for (int g = 0; g < kGroups; ++g) {
            auto* item = new QTableWidgetItem(QString::fromStdString(row.cells[g]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Column g + 1 takes colour g, so each group keeps the same colour in both tables.
            item->setForeground(kColumnColours[g]);
            t->setItem(r, 1 + g, item);
        }
    }
}

} // namespace

TStatDlg::TStatDlg(QWidget* owner) : QDialog(owner)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    p_panTop = new QLabel("Absolute Error  Ea = To - Tc", this);
    p_panTop->setToolTip("To - observed, Tc - computed travetimes");
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    p_lvEA = MakeTable(this, true);
    p_panMid = new QLabel("Relative Error  Er = Ea / To", this);
    p_lvER = MakeTable(this, false);
    p_bnSave = new QPushButton("Save", this);
    p_bnHelp = new QPushButton(" Help", this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(p_bnSave);
    buttons->addWidget(p_bnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(p_panTop);
    layout->addWidget(p_lvEA);
    layout->addWidget(p_panMid);
    layout->addWidget(p_lvER);
    layout->addLayout(buttons);
    resize(100 + 3 * 75 + 40, 360);

    connect(p_bnSave, &QPushButton::clicked, this, [this] { p_bnSaveClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext); });
}

void TStatDlg::Fill(const TCResidualStats& stats, bool local, const std::string& saveFolder,
                    const std::vector<std::string>& description)
{
    // local is true only when ShowStatistics received a screen rectangle.
    setWindowTitle(local ? "'Local' Error Statistics" : "Sample Error Statistics");
    saveFolder_ = saveFolder;
    FillTable(p_lvEA, statreport::TableRows(stats, false));
    FillTable(p_lvER, statreport::TableRows(stats, true));
    // The report is cleared first, so each Fill leaves exactly one header.
    report_.Clear();
    WriteReportHeader(description);
    p_panTop->setFocus();
}

void TStatDlg::WriteReportHeader(const std::vector<std::string>& description)
{
    for (const std::string& line : statreport::Header(description, statreport::NowText()))
        report_.Add(line);
}

int TStatDlg::AskReportFile(std::string& file)
{
    const auto chosen = qvos::AskPath("save", "", saveFolder_, "TXT Files  (*.txt)|*.txt");
    // A cancelled or empty choice returns 0 and nothing is saved.
    if (!chosen || chosen->empty())
        return 0;
    std::filesystem::path path(*chosen);
    // The extension is always forced to .txt: a chosen stats.dat is written as stats.txt.
    path.replace_extension(".txt");
    file = path.string();
    std::error_code ec;
    // The error_code overload does not throw; when the check fails, the file is treated as absent
    // and written anew without a question.
    if (!std::filesystem::exists(path, ec))
        return 2;
    const int answer =
        MesBoxC(5, 0, "Do you wish to append the existing file ('Yes') or overwrite it ('No')?",
                "Saving Sample Statistics");
    // Answer 6 returns 1 (append) and 7 returns 2 (write anew); any other answer, such as cancel,
    // returns 0.
    return answer == 6 ? 1 : answer == 7 ? 2 : 0;
}

void TStatDlg::AppendTableRows(const QTableWidget* table, std::vector<statreport::Row>& rows) const
{
    // The cells are read back as the tables show them, so the file holds the same formatted texts.
    // A missing item becomes an empty string.
    for (int r = 0; r < table->rowCount(); ++r) {
        statreport::Row row;
        const QTableWidgetItem* caption = table->item(r, 0);
        row.caption = caption ? caption->text().toStdString() : std::string();
        for (int g = 0; g < kGroups; ++g) {
            const QTableWidgetItem* cell = table->item(r, 1 + g);
            row.cells[g] = cell ? cell->text().toStdString() : std::string();
        }
        rows.push_back(row);
    }
}

void TStatDlg::p_bnSaveClick()
{
    std::string file;
    const int mode = AskReportFile(file);
    if (mode == 0)
        return;
    std::vector<statreport::Row> ea;
    std::vector<statreport::Row> er;
    AppendTableRows(p_lvEA, ea);
    AppendTableRows(p_lvER, er);
    // Lines are added to a copy, so report_ keeps only the header and repeated saves do not pile
    // up table lines.
    BCStringList out = report_;
    for (const std::string& line : statreport::TableLines(ea, er))
        out.Add(line);
    std::string error;
    // mode 1 appends to the file and mode 2 overwrites it; on failure the file name and the error
    // text are shown to the user.
    if (!out.SaveToFile(file, mode == 1, &error))
        MesBoxC(0, 0, "The statistics cannot be saved in \"" + file + "\": " + error, "");
}

TShadeDlg::TShadeDlg() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
{
    // The shade is drawn at about half opacity, and WA_ShowWithoutActivating keeps it from taking
    // focus from the main window.
    setWindowOpacity(128.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TShadeDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE9, 0xE7, 0xDC));
    p.setPen(Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShowStatistics(QWidget* owner, const TCResidualStats& stats, const std::string& saveFolder,
                    const std::vector<std::string>& description,
                    const std::optional<QRect>& screenRect)
{
    std::unique_ptr<TShadeDlg> shade;
    // repaint paints the shade immediately, before the dialog's modal loop starts.
    if (screenRect) {
        shade = std::make_unique<TShadeDlg>();
        shade->setGeometry(*screenRect);
        shade->show();
        shade->repaint();
    }
    // A dialog with an owner opens centred on it.
    TStatDlg dlg(owner);
    dlg.Fill(stats, screenRect.has_value(), saveFolder, description);
    // The shade's unique_ptr is destroyed when the function returns, so the shade stays up exactly
    // as long as exec runs.
    dlg.exec();
}
