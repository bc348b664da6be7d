/*
 * Builds the read-only, single-selection, whole-row grids of the ray catalogue windows and fills
 * them from a table walk. Fill clears the grid, walks the table from First to Eof and turns each
 * named field into a right-aligned cell. Number fields go through the column's display format,
 * other fields are shown as integers, and a null field stays empty. The first column's integer
 * also goes into the cell's user data so a selected row can be traced back to its record. After
 * each fill the grid's minimum width follows its fitted columns.
 */
#include "resultviewers/raycatalogue/raycat_grids.h"

#include "foundation/base/number_formats.h"
#include "outside/controls/controls.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableWidget>

namespace raycat
{

namespace
{

// Identifier columns pass an empty format, which is only read when the field is a Number.
QTableWidgetItem* Cell(const qvdb::Field& field, const std::string& format)
{
    QString text;
    if (!field.IsNull())
        text = field.Type() == qvdb::FieldType::Number
                   ? QString::fromStdString(FM_FormatForDisplay(field.AsFloat(), format))
                   : QString::number(field.AsInteger());
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

void Fill(QTableWidget* grid, qvdb::Table& table,
          const std::vector<std::pair<const char*, std::string>>& columns)
{
    // Clearing the rows first makes a refill replace the old rows rather than add to them.
    grid->setRowCount(0);
    int row = 0;
    // The row index advances with the table, so grid row n is the n-th record walked from First.
    for (table.First(); !table.Eof(); table.Next(), ++row) {
        grid->insertRow(row);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const qvdb::Field& f = table.FieldByName(columns[c].first);
            QTableWidgetItem* item = Cell(f, columns[c].second);
            if (c == 0)
                item->setData(Qt::UserRole, static_cast<qlonglong>(f.AsInteger()));
            grid->setItem(row, static_cast<int>(c), item);
        }
    }
    // Every column shows whatever the project's formats make of the values.
    grid->setMinimumWidth(LV_FitColumns(grid));
}

} // namespace

// Minimum height is header height + kVisibleRows default rows + both frame edges, so a new grid
// shows ten empty rows.
QTableWidget* MakeGrid(const QStringList& columns)
{
    auto* grid = new QTableWidget(0, static_cast<int>(columns.size()));
    grid->setHorizontalHeaderLabels(columns);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    // A screenful of rows from the start, not the few of a bare table.
    grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() +
                           kVisibleRows * grid->verticalHeader()->defaultSectionSize() +
                           2 * grid->frameWidth());
    return grid;
}

void FillSpreadGrid(QTableWidget* grid, qvdb::Table& sources, const DisplayFormats& formats)
{
    Fill(grid, sources, {{"FN", ""}, {"FX", formats.x}, {"FZ", formats.z}});
}

void FillCoupleGrid(QTableWidget* grid, qvdb::Table& catalogue, const DisplayFormats& formats,
                    bool withTime)
{
    std::vector<std::pair<const char*, std::string>> columns{
        {"FNr", ""}, {"FXr", formats.x}, {"FZr", formats.z}};
    // The observed time column is added last, after FNr, FXr and FZr.
    if (withTime)
        columns.push_back({"FTo", formats.t});
    Fill(grid, catalogue, columns);
}

} // namespace raycat
