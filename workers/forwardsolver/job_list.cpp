/*
 * Builds and shapes the job list of the forward solver and derives per-job data from it. Build
 * makes one checked job per wave id whose horizon exists, with rays counted under key 0. Prune,
 * run only for inversion projects, recounts rays per wave and turns waves without data into
 * unchecked placeholders that are kept only to carry a horizon. SetCC spreads one coefficient over
 * every job of a horizon. BuildConvVector turns the list into the row and coefficient vector for
 * one wave. BuildJobList runs Build and then Prune, in that order.
 */
#include "workers/forwardsolver/job_list.h"

#include "foundation/base/runtime_numbers.h"
#include "model/project/waves.h"
#include "model/quasigrid/horizons.h"
#include "workers/forwardsolver/solver_messages.h"

#include <algorithm>

void TCJobList::Build(const std::vector<int>& waveIds, const HorVect& horizons,
                      const RayCounter& count)
{
    clear();
    for (const int id : waveIds) {
        TCJobRec job;
        job.WaveId = static_cast<std::int16_t>(id);
        // Every job starts with the count of key 0. Prune later replaces it with the wave's own
        // count.
        job.Rays = count(0);
        if (id >= 1) {
            // The horizon is the wave id over ten, so wave 21 needs horizon 2. A wave whose
            // horizon is missing is dropped without a job. Wave 0 skips this block and keeps
            // HorizonId 0 and row -1.
            const int h = horizons.IndexOfId(id / 10, -1);
            if (h < 0)
                continue;
            job.HorizonId = horizons[static_cast<std::size_t>(h)].id;
            job.HorizonRow = horizons[static_cast<std::size_t>(h)].hline;
        }
        job.Checked = true;
        push_back(job);
    }
}

int TCJobList::Prune(const RayCounter& count)
{
    for (TCJobRec& job : *this) {
        const int rays = count(job.WaveId);
        if (rays > 0) {
            job.Rays = rays;
        } else {
            // The wave id is replaced by a placeholder that WithoutData recognises: horizon 1
            // gives 19, and wave 0 gives 9.
            job.WaveId = static_cast<std::int16_t>(job.HorizonId * 10 + 9);
            job.Checked = false;
        }
    }
    // The check runs before any erasing, so a lone wave without data gives the error and stays in
    // the list as its placeholder.
    if (size() == 1 && front().WithoutData())
        return nazli::sidNoMatchingRecord;

    // The horizons of jobs that have data; their own placeholders are redundant.
    std::vector<int> carried;
    for (const TCJobRec& job : *this)
        if (!job.WithoutData())
            carried.push_back(job.HorizonId);
    auto isCarried = [&](int h) {
        return std::find(carried.begin(), carried.end(), h) != carried.end();
    };
    // Runs backwards so an erase never shifts an index still to be visited. For two placeholders
    // of one horizon, e.g. waves 10 and 11 both without data, the later one is kept and the
    // earlier one is erased as already carried.
    for (std::size_t i = size(); i-- > 0;) {
        const TCJobRec& job = (*this)[i];
        if (!job.WithoutData())
            continue;
        // A placeholder of wave 0 carries no horizon, so it always goes.
        if (job.HorizonId == 0 || isCarried(job.HorizonId)) {
            erase(begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            carried.push_back(job.HorizonId);
        }
    }
    // Placeholders at the end carry a horizon for no deeper wave, so they are dropped. With only
    // wave 0 having data, {0, 19, 29} becomes {0}.
    while (size() > 1 && back().WithoutData())
        pop_back();
    return 0;
}

void TCJobList::SetCC(std::size_t job, float cc)
{
    if (job >= size())
        return;
    const int h = (*this)[job].HorizonId;
    (*this)[job].CC = cc;
    for (TCJobRec& j : *this) {
        if (j.HorizonId > h)
            break;
        if (j.HorizonId == h)
            j.CC = cc;
    }
}

int TCJobList::BuildConvVector(int waveId, TCCVect& vect) const
{
    vect.clear();
    if (waveId == 0)
        return -1;
    int layer = -1;
    int previous = -1;
    for (const TCJobRec& job : *this) {
        const int h = job.HorizonId;
        // Horizon 0 and repeats of the previous horizon are skipped. Each horizon enters the
        // vector once, as long as its jobs are adjacent.
        const bool skip = h == 0 || h == previous;
        previous = h;
        if (skip)
            continue;
        // The layer is the index of the wave's own horizon. The vector still lists every horizon
        // of the list, deeper ones too: for jobs 0, 11, 12, 21, wave 21 gets two entries and layer
        // 1.
        if (layer < 0 && h == waveId / 10)
            layer = static_cast<int>(vect.size());
        vect.push_back(TCConv{job.HorizonRow, job.CC});
    }
    // Stays -1 when no entry matched the wave's horizon.
    return layer;
}

int TCJobList::CheckedCount() const
{
    return static_cast<int>(
        std::count_if(begin(), end(), [](const TCJobRec& j) { return j.Checked; }));
}

int TCJobList::CheckedRays() const
{
    int sum = 0;
    for (const TCJobRec& j : *this)
        if (j.Checked)
            sum += j.Rays;
    return sum;
}

bool TCJobList::HasCheckedReflectedConverted() const
{
    // Only waves ending in 1 count here; waves ending in 3 are not included, unlike in Converted.
    return std::any_of(begin(), end(),
                       [](const TCJobRec& j) { return j.Checked && j.WaveId % 10 == 1; });
}

std::string TCJobList::WaveText(const TCJobRec& job)
{
    // Placeholders show a blank wave column.
    return job.WithoutData() ? std::string("  ") : "  " + std::to_string(job.WaveId);
}

std::string TCJobList::HorizonText(const TCJobRec& job)
{
    return job.HorizonId == 0 ? std::string() : std::to_string(job.HorizonId);
}

std::string TCJobList::CCText(const TCJobRec& job)
{
    // E.g. 0.6 gives "0.600"; the first-arrival job has no coefficient to show.
    return job.HorizonId == 0 ? std::string() : qvbase::FloatToStrFixed(job.CC, 5, 3);
}

std::string TCJobList::WaveTypeText(const TCJobRec& job)
{
    return TCQV2Waves::GetWaveTypeStr(job.WaveId, true);
}

int BuildJobList(TCJobList& jobs, const std::vector<int>& waveIds, const HorVect& horizons,
                 bool inversion, const TCJobList::RayCounter& count)
{
    jobs.Build(waveIds, horizons, count);
    if (inversion)
        if (const int code = jobs.Prune(count); code != 0)
            return code;
    // Pruning can leave jobs even when Build made none worth tracing, so emptiness is checked last
    // and gives sidEmptyJobList.
    return jobs.empty() ? nazli::sidEmptyJobList : 0;
}
