// The project's wave list: one curve attribute per wave, kept in "\qv2waves.wl2".
// Wave identifier: 0 the first arrival; horizon number x 10 + kind for a secondary wave (kind 0
// reflected monotype, 1 reflected converted, 2 head monotype, 3 head converted).
#pragma once

#include "model/project/curve_attr.h"

#include <cstdint>
#include <string>
#include <vector>

// An (identifier, colour) pair of the wave list.
struct TCIntPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class TCQV2Waves : public TCurveAttrVect
{
  public:
    // Selectors of WaveKind.
    enum { wkPrimary = 0, wkSecondary = 1, wkReflected = 2, wkHead = 3, wkConverted = 4 };

    TCQV2Waves();

    // The default list: the first-arrival wave only.
    void Init();
    void Sort();
    void SortByColor();

    // Reads projectFolder + "\qv2waves.wl2"; a missing file gives the default list and true.
    // False for an unreadable list, a single wave other than 0, repeated colours or repeated
    // identifiers.
    bool Load(const std::string& projectFolder) override;
    bool Save(const std::string& projectFolder, std::string* error = nullptr) const;
    // Reads the Vorlen product's wave attribute file; false leaves an empty list.
    bool LoadVorlenWaves(const std::string& fileName);

    int GetWaveIDs(std::vector<int>& ids) const;
    int GetWaveIdColors(std::vector<TCIntPoint>& list, bool withFirst) const;
    int GetColor(int id) const;
    int GetNumOfSecondary() const;
    int GetNumOfHorizons(std::vector<int>* horizons = nullptr) const;
    int GetWaveForHorizon(int horizon) const;
    // The wave's plotter attributes; the wave's index, or -1 with attr unchanged.
    int GetBaseDA(int id, TCBaseAttr1& attr) const;

    static std::string GetWaveTypeStr(int id, bool firstArrival);
    static bool WaveKind(int id, int selector);
    bool IsWave(int index, int selector) const;
    bool VisibleExists() const;
    bool IsVisible(int id) const;
};
