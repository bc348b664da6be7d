/*
 * TCGridManager carries the grid display settings. Load and Save move them to and from section
 * "GRID" of an ini file, and Display copies them into the Grid Properties dialog and back when it
 * is accepted. Spectrum text is always applied to a copy first, so refused text never leaves the
 * spectrum half changed.
 */
#include "display/gridmanager/grid_manager.h"

#include "display/gridmanager/grid_manager_dialog.h"
#include "foundation/base/programs.h"
#include "foundation/settings/ini_file.h"
#include "model/project/project.h"

#include <QLabel>

#include <stdexcept>

TCGridManager::TCGridManager()
{
    // Init sets the caption again after applying the format.
    Spectrum.Caption = "Velocity";
}

void TCGridManager::Init(const TCQV2Project* project, HorVect* horizons, const TCQV2Waves* waves)
{
    project_ = project;
    // A null list keeps the one given by an earlier Init.
    if (horizons)
        horizons_ = horizons;
    if (waves)
        waves_ = waves;
    ApplyVFormat();
    Spectrum.Caption = "Velocity";
}

void TCGridManager::ApplyVFormat()
{
    if (!project_)
        return;
    try {
        Spectrum.SetFmtStr(project_->GetVarFormat('V'));
    } catch (const std::invalid_argument&) {
        // A project format that is no number format: the values keep the format they had.
    }
}

void TCGridManager::Load(const qvset::IniFile& ini)
{
    // Flags are stored as 0/1; any nonzero value reads as true.
    Lines = ini.ReadInteger(kSection, "Lines", 1) != 0;
    Cell = ini.ReadInteger(kSection, "Cell", 1) != 0;
    Horzn = ini.ReadInteger(kSection, "Horzn", 1) != 0;
    LColor = ini.ReadInteger(kSection, "LColor", kDefaultLineColor);
    CColor = ini.ReadInteger(kSection, "CColor", kDefaultCellColor);
    // An out-of-range value is brought into 0..30: 45 reads as 30, and -3 as 0.
    Space = ClampSpace(ini.ReadInteger(kSection, "Space", kDefaultSpace));
    const std::string text = ini.ReadString(kSection, "VSpect", "");
    // A text the spectrum refuses may have changed it half way: work on a copy.
    TCSpectrum read = Spectrum;
    if (!text.empty() && read.SetSpectrum(text)) {
        Spectrum = read;
        ApplyVFormat();
        return;
    }
    // The fallback is the default spectrum over the project's velocity bounds, or over the
    // spectrum's own VMin..VMax without a project. If that fails too, the spectrum stays as it
    // was.
    read = Spectrum;
    const float lo = project_ ? project_->VelBounds.x : Spectrum.VMin;
    const float hi = project_ ? project_->VelBounds.y : Spectrum.VMax;
    if (read.SetSpectrum(lo, hi))
        Spectrum = read;
}

void TCGridManager::Save(qvset::IniFile& ini) const
{
    ini.BeginUpdate();
    ini.WriteInteger(kSection, "Lines", Lines ? 1 : 0);
    ini.WriteInteger(kSection, "Cell", Cell ? 1 : 0);
    ini.WriteInteger(kSection, "Horzn", Horzn ? 1 : 0);
    ini.WriteInteger(kSection, "LColor", LColor);
    ini.WriteInteger(kSection, "CColor", CColor);
    ini.WriteInteger(kSection, "Space", Space);
    ini.WriteString(kSection, "VSpect", Spectrum.SpectToFullStr());
    ini.EndUpdate();
}

void TCGridManager::Load(const std::string& folder)
{
    const qvset::IniFile ini = qvset::NodeSettings(folder);
    Load(ini);
}

void TCGridManager::Save(const std::string& folder) const
{
    qvset::IniFile ini = qvset::NodeSettings(folder);
    Save(ini);
}

int TCGridManager::Display(QWidget* owner, int rows, int page,
                           const std::array<std::string, 4>& texts)
{
    TGridMngDlg dialog(owner);
    // The format is applied before the text is taken, so the dialog shows values in the project's
    // V format.
    ApplyVFormat();
    dialog.Init(*this, Spectrum.SpectToFullStr(), page, rows, waves_, horizons_,
                project_ ? project_->Impex : std::string());
    dialog.p_labAbsX->setText(QString::fromStdString(texts[0]));
    dialog.p_labRelX->setText(QString::fromStdString(texts[1]));
    dialog.p_labAbsZ->setText(QString::fromStdString(texts[2]));
    dialog.p_labRelZ->setText(QString::fromStdString(texts[3]));
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // A cancelled dialog returns before ReadBack, so nothing in the manager changes.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    std::string text;
    const bool spaceChanged = dialog.ReadBack(*this, text, horizons_);
    TCSpectrum read = Spectrum;
    // The other settings are already taken by now; a spectrum text that does not read leaves only
    // the spectrum as it was.
    if (read.SetSpectrum(text)) {
        Spectrum = read;
        ApplyVFormat();
    }
    // For example, Space going from 2 to 5 returns 2, and unchanged Space returns 1.
    return spaceChanged ? 2 : 1;
}
