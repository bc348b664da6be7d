/*
 * Builds the eikonal exporter's window on the shared exporter base, with two check boxes that
 * choose the incident and secondary legs. PrepareData opens data_ and checks the two start
 * numbers, which set wave_ and source_. ExportData writes each checked leg through ExportLeg to
 * the chosen file. ExportLeg relies on the data_ that PrepareData opened and on the wave_ and
 * source_ it set, and CloseData closes data_.
 */
#include "impex/exporters/xcadro/xcadro_main.h"

#include "impex/exporters/export_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdint>
#include <filesystem>
#include <limits>

TXcadroMainWin::TXcadroMainWin(const TCXbsStart& start, QWidget* parent)
    : TXbsMainWin(start, parent), arguments_(start.numbers)
{
    // The incident leg is checked from the start. The secondary leg is written only when the user
    // checks it, and PrepareData leaves that box enabled only for a nonzero wave.
    p_cbnI = new QCheckBox("Incident  Wave  Eikonal", p_panPar);
    p_cbnI->setChecked(true);
    p_cbnS = new QCheckBox("Secondary  Wave  Eikonal", p_panPar);
    p_cbnS->setChecked(false);
    auto* layout = new QVBoxLayout(p_panPar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p_cbnI);
    layout->addWidget(p_cbnS);
    for (QCheckBox* box : {p_cbnI, p_cbnS}) {
        box->setContextMenuPolicy(Qt::PreventContextMenu);
        // Clicking a box hands focus back to p_panFoc, so the check box does not keep it.
        connect(box, &QCheckBox::clicked, this, [this] { p_panFoc->setFocus(); });
    }
}

// The exporter offers one data kind, taken from xcadro::KindInfo, and selects it at once.
void TXcadroMainWin::FillDataList()
{
    p_cbData->addItem(xcadro::KindInfo().item);
    p_cbData->setCurrentIndex(0);
    p_labCmnt->setText(xcadro::KindInfo().comment);
}

void TXcadroMainWin::CloseData()
{
    data_.Close();
}

// The data is opened before the numbers are checked, so a bad start closes it again. A failed open
// returns its own id unchanged and drops its reason text.
int TXcadroMainWin::PrepareData()
{
    std::string reason;
    if (const int id = data_.Open(Project, &reason); id != 0)
        return id;
    // The wave travels as a 16-bit key field, the source as a 32-bit one.
    const auto fits = [](long long v, long long low, long long high) {
        return low <= v && v <= high;
    };
    // Exactly two start numbers are expected: the wave within int16 range and the source within
    // int32 range. For example, a wave of 40000 fails the first check and the call returns
    // sidParameters.
    if (arguments_.size() != 2 ||
        !fits(arguments_[0], std::numeric_limits<std::int16_t>::min(),
              std::numeric_limits<std::int16_t>::max()) ||
        !fits(arguments_[1], std::numeric_limits<std::int32_t>::min(),
              std::numeric_limits<std::int32_t>::max())) {
        // A nonzero return leaves the window without data, so what Open just opened is closed
        // here.
        data_.Close();
        return xbs::sidParameters;
    }
    wave_ = static_cast<int>(arguments_[0]);
    source_ = static_cast<int>(arguments_[1]);
    // Wave 0 disables the secondary box, and any other wave enables it, negative waves included.
    p_cbnS->setEnabled(wave_ != 0);
    return 0;
}

std::string TXcadroMainWin::GetFileFilter()
{
    return xcadro::KindInfo().filter;
}

std::string TXcadroMainWin::MakeFileName(const std::string& name)
{
    return std::filesystem::path(name).replace_extension(xcadro::KindInfo().extension).string();
}

// Writes one leg of wave_ and source_ to FileName(). On failure the message is the text for the
// id, with the system reason on a second line when there is one.
bool TXcadroMainWin::ExportLeg(xcadro::TCLeg leg)
{
    std::string reason;
    const int id = data_.Export(Project, FileName(), wave_, source_, leg, &reason);
    if (id == 0)
        return true;
    SetErrorMessage(reason.empty() ? xbs::Text(id) : xbs::Text(id) + "\n" + reason);
    return false;
}

bool TXcadroMainWin::ExportData()
{
    // Neither box checked writes nothing and counts as done.
    if (p_cbnI->isChecked() && !ExportLeg(xcadro::TCLeg::Incident))
        return false;
    // This is reached only when the incident leg succeeded or was unchecked, so the secondary
    // leg's result becomes the overall result.
    if (p_cbnS->isChecked())
        return ExportLeg(xcadro::TCLeg::Secondary);
    return true;
}

// Appends wave, source and the secondary box's state to the base dump. For example, a start with
// wave 0 gives "secondary=0 disabled".
void TXcadroMainWin::DumpTexts(std::string& out) const
{
    TXbsMainWin::DumpTexts(out);
    out += "wave=" + std::to_string(wave_) + "\n";
    out += "source=" + std::to_string(source_) + "\n";
    out += "secondary=" + std::string(p_cbnS->isChecked() ? "1" : "0") +
           (p_cbnS->isEnabled() ? "" : " disabled") + "\n";
}
