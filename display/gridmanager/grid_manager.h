// TCGridManager: how every model-based viewer and editor draws a quasi-grid velocity model:
// grid lines, coloured cells and horizons shown or not, the colours of grid lines and of
// selected cells, the space kept above the grid and the velocity colour spectrum. The settings
// live in section "GRID" of the node settings "\local2.set"; Display runs the "Grid Properties"
// dialog, which edits them together with the model's horizon list.
//
// Everything but Display works without a window.
#pragma once

#include "display/gridmanager/pelvo_export.h"
#include "display/spectrum/spectrum.h"
#include "platform/ui/vcl_types.h"

#include <array>
#include <cstdint>
#include <string>

class HorVect;
class QWidget;
class TCQV2Project;
class TCQV2Waves;

namespace qvset
{
class IniFile;
}

class PELVO_API TCGridManager
{
  public:
    static constexpr const char* kSection = "GRID";
    static constexpr TColor kDefaultLineColor = 8421504;  // grey
    static constexpr TColor kDefaultCellColor = 10198015; // pale red
    static constexpr std::int16_t kDefaultSpace = 2;
    static constexpr std::int16_t kMaxSpace = 30;
    // The space the dialog allows, 0 .. kMaxSpace, for a value typed or read from a file.
    static std::int16_t ClampSpace(long long space)
    {
        return static_cast<std::int16_t>(space < 0 ? 0 : space > kMaxSpace ? kMaxSpace : space);
    }

    bool Lines = true; // grid lines are drawn
    bool Cell = true;  // cells are filled with their velocity colour
    bool Horzn = true; // horizons are drawn
    TColor LColor = kDefaultLineColor;
    TColor CColor = kDefaultCellColor;
    // Free space above the grid, in per cent of the grid height.
    std::int16_t Space = kDefaultSpace;
    // The dialog offers adding, removing and editing horizons.
    bool HorEditing = false;
    // 0-based h-line at which the caller wants a new horizon; 0 = none. Callers set it back to
    // 0 right after Display returns.
    std::int32_t RequestedHLine = 0;
    // Velocities to colours; its format is the project's V format, its caption "Velocity".
    TCSpectrum Spectrum;

    TCGridManager();

    // The project is always taken; a null horizon or wave list keeps the earlier one. None of
    // them is owned: they must outlive the manager's use.
    void Init(const TCQV2Project* project, HorVect* horizons, const TCQV2Waves* waves);

    float GetVMin() const { return Spectrum.VMin; }
    float GetVMax() const { return Spectrum.VMax; }

    // Section "GRID". A missing key gives its default; a "VSpect" that is empty or not a
    // spectrum gives the default spectrum over the project's velocity bounds.
    void Load(const qvset::IniFile& ini);
    // Throws qvset::IniError when the file cannot be written.
    void Save(qvset::IniFile& ini) const;
    // The same through the folder's "\local2.set".
    void Load(const std::string& folder);
    void Save(const std::string& folder) const;

    void AddHor(int hline) { RequestedHLine = hline; }

    // Runs "Grid Properties" centred on the owner: 0 cancelled (nothing changed), 1 accepted,
    // 2 accepted with another Space. rows is the number of grid h-lines; page the page that
    // opens (0 cover, 1 "Grid", 2 "Spectrum", 3 "Horizons"; a requested h-line opens 3); texts
    // the smallest node distances along X absolute and relative, along Z absolute and
    // relative, as the grid page shows them.
    int Display(QWidget* owner, int rows, int page, const std::array<std::string, 4>& texts);

    const TCQV2Project* Project() const { return project_; }
    HorVect* Horizons() const { return horizons_; }
    const TCQV2Waves* Waves() const { return waves_; }

  private:
    // The spectrum takes the project's V format; a format it refuses leaves its own.
    void ApplyVFormat();

    const TCQV2Project* project_ = nullptr;
    HorVect* horizons_ = nullptr;
    const TCQV2Waves* waves_ = nullptr;
};
