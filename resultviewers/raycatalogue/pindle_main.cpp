/*
 * Builds the ray catalogue viewer's main window: a wave combo above the inherited source and
 * couple grids, plus Export, About and Help buttons. Load opens the project, wave list, catalogue
 * and source table, fills the combo and calls WaveChanged once. A new wave is stored and a mark
 * message is posted to the session handle. OnMessage runs Mark when that message arrives. Mark
 * rewrites the source marks for the wave and refills the source grid, then ShowSourceCouples
 * ranges the catalogue on the current source and refills the couple grid.
 */
#include "resultviewers/raycatalogue/pindle_main.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/settings.h"
#include "model/project/waves.h"
#include "outside/controls/controls.h"
#include "platform/os/text_core.h"
#include "platform/os/transport.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_grids.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace
{
// Help context number passed with the Help button's topic request.
constexpr unsigned kHelpContext = 27002;
// Private message number that WaveChanged posts and OnMessage turns into Mark.
constexpr std::uint32_t kMarkMessage = 0x8086;
} // namespace

TPindleMainWin::TPindleMainWin(TRayCatSession& session, QWidget* parent)
    : TRayCatWin(session, "PINDLEV: QuorvelRZ", "Ray Catalog Viewer",
                 "Ray Catalog (Observation Database) View is controlled by the wave ID value. "
                 "Once it is chosen,  left-hand  table  displays  list of sources, while  "
                 "right-hand  table shows  list of receivers responsive to selected source.",
                 {"ID", "X   ", "Z   ", "Time    "}, parent)
{
    auto* waveRow = new QHBoxLayout;
    p_cbWave = new QComboBox;
    // Draws each item as its wave text plus a colour swatch taken from the number after the comma.
    CB_SetOwnerDrawn(
        p_cbWave, [](TCanvas* canvas, const TRect& rect, const QModelIndex& index, bool selected) {
            // "<wave>,<colour>": the wave is the text, the colour its swatch.
            const std::string item = index.data().toString().toStdString();
            const auto comma = item.find(',');
            // Example: "20,255" draws "20" with colour 255; a colour part that does not parse
            // falls back to 0 through value_or.
            const auto colour =
                qvos::ParseInt(comma == std::string::npos ? "" : item.substr(comma + 1));
            // With no comma, substr(0, npos) keeps the whole item as the text.
            CB_DrawItem(canvas, rect, selected, static_cast<TColor>(colour.value_or(0)),
                        item.substr(0, comma));
        });
    waveRow->addWidget(new QLabel("Wave ID"));
    waveRow->addWidget(p_cbWave);
    waveRow->addStretch();
    TopLayout()->addLayout(waveRow);
    auto* buttons = new QHBoxLayout;
    p_bnExp = new QPushButton("Export");
    p_bnExp->setToolTip("SR0 Export");
    p_bnAbout = new QPushButton("About");
    p_bnHelp = new QPushButton("Help");
    buttons->addWidget(p_bnExp);
    buttons->addStretch();
    buttons->addWidget(p_bnAbout);
    buttons->addWidget(p_bnHelp);
    // The button row is added to the window's own main layout, not to TopLayout.
    static_cast<QBoxLayout*>(layout())->addLayout(buttons);

    connect(p_cbWave, &QComboBox::currentIndexChanged, this, [this] { WaveChanged(); });
    // Moving the current cell of the source grid refreshes the couples of that source.
    connect(p_gdbSrc, &QTableWidget::currentCellChanged, this, [this] { ShowSourceCouples(); });
    connect(p_bnExp, &QPushButton::clicked, this, [this] { StartExporter(); });
    connect(p_bnAbout, &QPushButton::clicked, this, [this] { DisplayAboutDlg(this); });
    connect(p_bnHelp, &QPushButton::clicked, this,
            [this] { S2_DisplayHelpTopic(session_.Handle(), S2_GetConHelpType(), kHelpContext); });
    // The viewer never writes the catalogue.
    p_tabCat.SetReadOnly(true);
    Attach();
}

TPindleMainWin::~TPindleMainWin() = default;

void TPindleMainWin::OnMessage(const qvos::Message& message)
{
    if (message.message == kMarkMessage)
        Mark();
}

void TPindleMainWin::Load()
{
    qvui::WaitCursor busy;
    // The repaint shows the window and the wait cursor before the slow loading starts.
    repaint();
    if (std::string refusal; !project_.Init(session_.NodeFolder(), &refusal))
        return LoadError(ProjectReadText(raycat::kMsgProject, refusal));
    formats_ = raycat::SetDisplayFormats(project_);
    TCQV2Waves waves;
    if (!waves.Load(project_.ProjectDir))
        return LoadError(raycat::kMsgWaveList);
    std::string why;
    const auto items =
        raycat::ReadWaveItems(session_.NodeFolder(), raycat::kCatalogueTable, waves, &why);
    // An absent or empty catalogue has no wave either; it is the catalogue's error then.
    const bool catalogue = DBFileExistsAndFilled(&p_tabCat, true) > 0;
    if (!catalogue)
        return LoadError(raycat::kMsgOpenError);
    if (!items)
        return LoadError(std::string(raycat::kMsgWaveList) + "\n" + why);
    try {
        p_tabSrc.Open();
    } catch (const qvdb::TableError& e) {
        return LoadError(std::string(raycat::kMsgOpenError) + "\n" + e.what());
    }
    // Total number of sources, the "of m" part of the source label.
    sources_ = p_tabSrc.RecordCount();
    // A negative result from the check is clamped, so the receiver total is never below 0.
    receivers_ = std::max(0, DBFileExistsAndFilled(&p_tabRcv, false));
    // This index lets ShowSourceCouples range the catalogue on (wave, source).
    p_tabCat.SetIndexName(raycat::kCoupleIndex);
    {
        // Signals are blocked so that filling the combo does not call WaveChanged once per item;
        // the single call comes after loaded_ is set.
        QSignalBlocker block(p_cbWave);
        p_cbWave->clear();
        for (const raycat::WaveItem& i : *items)
            p_cbWave->addItem(QString::fromStdString(i.Text()));
        p_cbWave->setCurrentIndex(0);
    }
    loaded_ = true;
    // wave_ starts at -1, so this posts the first mark unless the first wave is itself -1.
    WaveChanged();
}

void TPindleMainWin::WaveChanged()
{
    const auto wave = raycat::WaveOfItem(p_cbWave->currentText().toStdString());
    // An unreadable item or the wave already shown posts nothing; the test relies on this.
    if (!wave || *wave == wave_)
        return;
    wave_ = *wave;
    // The message is posted rather than Mark being called, so the marking runs from the event loop
    // after the combo's signal handler returns.
    qvos::PostMessage(session_.Handle(), kMarkMessage, 0, 0, session_.Handle());
}

void TPindleMainWin::Mark()
{
    qvui::WaitCursor busy;
    try {
        // MarkWaveSources leaves the source table filtered on the marks, so the grid shows only
        // the marked sources.
        const std::int64_t marked =
            raycat::MarkWaveSources(p_tabSrc, raycat::kCatalogueTable, wave_);
        // Blocked, so the grid fill and setCurrentCell do not each trigger ShowSourceCouples; it
        // runs once below.
        QSignalBlocker block(p_gdbSrc);
        raycat::FillSpreadGrid(p_gdbSrc, p_tabSrc, formats_);
        if (p_gdbSrc->rowCount() > 0)
            p_gdbSrc->setCurrentCell(0, 0);
        p_labNoS->setText(QString("( %1 of %2 )").arg(marked).arg(sources_));
    } catch (const qvdb::TableError& e) {
        // After a failure the message is shown and the couples are still refreshed from whatever
        // the grid holds.
        Message(0, e.what());
    }
    ShowSourceCouples();
}

void TPindleMainWin::ShowSourceCouples()
{
    const int row = p_gdbSrc->currentRow();
    // With no current source or a closed catalogue, both the couple grid and its count are
    // cleared.
    if (row < 0 || !p_tabCat.Active()) {
        p_gdbCat->setRowCount(0);
        p_labNoR->clear();
        return;
    }
    // The source identifier is read from the UserRole data of the first column.
    const std::int64_t source = p_gdbSrc->item(row, 0)->data(Qt::UserRole).toLongLong();
    const std::int64_t couples = raycat::ShowSourceCouples(p_tabCat, wave_, source);
    raycat::FillCoupleGrid(p_gdbCat, p_tabCat, formats_, true);
    // Example: a source with 2 couples out of 2 receivers shows "( 2 of 2 )".
    p_labNoR->setText(QString("( %1 of %2 )").arg(couples).arg(receivers_));
}
