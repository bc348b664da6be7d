// The job list of the forward-problem solver: one job per wave of the project's wave list
// that the model can carry, with its horizon's conversion coefficient and the number of rays
// to trace; and the conversion-coefficient vector handed to the engine for a job.
#pragma once

#include "engines/forward/dp_grid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class HorVect;

struct TCJobRec {
    std::int16_t WaveId = 0;    // horizon * 10 + 9 marks a job whose wave has no data
    std::int16_t HorizonId = 0; // wave id / 10; 0 for the first-arrival wave
    std::int32_t HorizonRow = -1;
    float CC = 1.0f;
    std::int32_t Rays = 0;
    bool Checked = false;

    bool WithoutData() const { return WaveId % 10 == 9; }
    bool Converted() const { return WaveId != 0 && (WaveId % 10 == 1 || WaveId % 10 == 3); }
};

class TCJobList : public std::vector<TCJobRec>
{
  public:
    // Catalogue records of a wave key (the data module's CountRays).
    using RayCounter = std::function<int(int waveKey)>;

    // One checked job per wave id (ids sorted ascending) whose horizon exists; rays counted
    // with the key 0.
    void Build(const std::vector<int>& waveIds, const HorVect& horizons, const RayCounter& count);
    // Inversion projects: rays per wave; jobs without data are marked, unchecked, and kept only
    // to carry their horizon into the vectors of deeper waves. 0, or 11 when the only job has
    // no data.
    int Prune(const RayCounter& count);
    // Sets the CC of the job's horizon on every job of that horizon.
    void SetCC(std::size_t job, float cc);
    // The vector for a wave and the wave's place in it (the layer); -1 for wave 0 or a wave
    // whose horizon is not in the list.
    int BuildConvVector(int waveId, TCCVect& vect) const;

    int CheckedCount() const;
    int CheckedRays() const;
    bool HasCheckedReflectedConverted() const;

    // Texts of the job page's columns.
    static std::string WaveText(const TCJobRec& job);
    static std::string HorizonText(const TCJobRec& job);
    static std::string CCText(const TCJobRec& job);
    static std::string WaveTypeText(const TCJobRec& job);
};

// Start-up: the job list of the sorted wave ids; pruned in an inversion project. 0, 11 (the
// only job has no data) or 7 (no job at all).
int BuildJobList(TCJobList& jobs, const std::vector<int>& waveIds, const HorVect& horizons,
                 bool inversion, const TCJobList::RayCounter& count);
