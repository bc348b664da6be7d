// The job list: which waves get a job, the pruning of waves without data and the conversion
// coefficient vectors handed to the engine.
#include "workers/forwardsolver/job_list.h"

#include "model/quasigrid/horizons.h"
#include "workers/forwardsolver/job_log.h"
#include "workers/forwardsolver/solver_messages.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

HorVect Horizons(std::initializer_list<std::pair<int, int>> idAndRow)
{
    // Only id and hline are set, the two fields the job list reads.
    HorVect h;
    for (const auto& [id, row] : idAndRow) {
        BCHor b;
        b.id = static_cast<std::int16_t>(id);
        b.hline = row;
        h.push_back(b);
    }
    return h;
}

TCJobList::RayCounter Counts(std::map<int, int> byWave)
{
    // The map is captured by value, so the counter outlives the argument. Keys that are not in the
    // map count 0 rays.
    return [byWave](int key) {
        const auto it = byWave.find(key);
        return it == byWave.end() ? 0 : it->second;
    };
}

std::vector<int> Ids(const TCJobList& jobs)
{
    std::vector<int> ids;
    for (const TCJobRec& j : jobs)
        ids.push_back(j.WaveId);
    return ids;
}

} // namespace

TEST(NazliJobList, FourWavesOnTwoHorizonsAndTheirVectors)
{
    TCJobList jobs;
    // Not an inversion project, so no pruning happens and every job takes key 0's count of 30.
    ASSERT_EQ(
        BuildJobList(jobs, {0, 11, 12, 21}, Horizons({{1, 4}, {2, 7}}), false, Counts({{0, 30}})),
        0);
    ASSERT_EQ(Ids(jobs), (std::vector<int>{0, 11, 12, 21}));
    for (const TCJobRec& j : jobs) {
        EXPECT_TRUE(j.Checked);
        EXPECT_EQ(j.Rays, 30);
        EXPECT_EQ(j.HorizonId, j.WaveId / 10);
        EXPECT_EQ(j.HorizonRow, j.WaveId == 0 ? -1 : j.WaveId / 10 == 1 ? 4 : 7);
    }
    // Job 1 is wave 11 on horizon 1, so wave 12 takes 0.6 as well. The loop stops at wave 21,
    // which is on horizon 2.
    jobs.SetCC(1, 0.6f);
    EXPECT_FLOAT_EQ(jobs[2].CC, 0.6f) << "the same horizon takes the same coefficient";
    EXPECT_FLOAT_EQ(jobs[3].CC, 1.0f);

    struct Case {
        int wave;
        int layer;
        std::size_t items;
    };
    // Every wave gets the same two-entry vector of both horizons. Only the layer changes with the
    // wave's horizon, and wave 0 gets an empty vector.
    for (const Case c : {Case{0, -1, 0}, Case{11, 0, 2}, Case{12, 0, 2}, Case{21, 1, 2}}) {
        TCCVect v;
        EXPECT_EQ(jobs.BuildConvVector(c.wave, v), c.layer) << c.wave;
        ASSERT_EQ(v.size(), c.items) << c.wave;
        if (c.items == 2) {
            EXPECT_EQ(v[0].row, 4);
            EXPECT_FLOAT_EQ(v[0].conv, 0.6f);
            EXPECT_EQ(v[1].row, 7);
            EXPECT_FLOAT_EQ(v[1].conv, 1.0f);
        }
    }
    EXPECT_EQ(jobs.CheckedCount(), 4);
    // Four checked jobs of 30 rays each give 120.
    EXPECT_EQ(jobs.CheckedRays(), 120);
    EXPECT_TRUE(jobs.HasCheckedReflectedConverted());
    jobs[3].Checked = false;
    // Wave 11, which is checked, still ends in 1.
    EXPECT_TRUE(jobs.HasCheckedReflectedConverted());
    jobs[1].Checked = false;
    EXPECT_FALSE(jobs.HasCheckedReflectedConverted()) << "wave 12 is a head wave";
}

TEST(NazliJobList, MissingHorizonsAndEmptyLists)
{
    TCJobList jobs;
    // Horizon 3 is missing, so wave 31 gets no job.
    EXPECT_EQ(BuildJobList(jobs, {0, 11, 31}, Horizons({{1, 4}}), false, Counts({{0, 5}})), 0);
    EXPECT_EQ(Ids(jobs), (std::vector<int>{0, 11}));
    EXPECT_EQ(BuildJobList(jobs, {0, 21}, HorVect(), false, Counts({{0, 5}})), 0);
    EXPECT_EQ(Ids(jobs), (std::vector<int>{0})) << "without horizons only wave 0 is left";
    // Neither horizon 2 nor horizon 3 exists, so Build leaves nothing and the empty-list code
    // comes back.
    EXPECT_EQ(BuildJobList(jobs, {21, 31}, Horizons({{1, 4}}), false, Counts({})),
              nazli::sidEmptyJobList);
    EXPECT_STREQ(nazli::NazliString(nazli::sidEmptyJobList),
                 "Wave list for NAZLI is empty.   Application terminates.");
}

TEST(NazliJobList, PruningInInversionProjects)
{
    struct Case {
        const char* name;
        std::vector<int> waves;
        std::map<int, int> rays;
        int code;
        std::vector<int> ids; // after pruning; h*10+9 a job kept without data
    };
    // Traces: in the second case wave 10 becomes 19 and is erased, since wave 11 carries horizon
    // 1. In the third, 19 stays because wave 21 follows. In the fifth, wave 0's placeholder 9 has
    // horizon 0 and is erased. In the last, Prune returns before erasing, so 9 stays.
    const Case cases[] = {
        {"all with data", {0, 11, 21}, {{0, 4}, {11, 3}, {21, 2}}, 0, {0, 11, 21}},
        {"horizon carried by another wave",
         {0, 10, 11, 21},
         {{0, 4}, {11, 3}, {21, 2}},
         0,
         {0, 11, 21}},
        {"horizon kept for a deeper wave", {0, 11, 21}, {{0, 4}, {21, 2}}, 0, {0, 19, 21}},
        {"trailing waves without data go", {0, 11, 21}, {{0, 4}}, 0, {0}},
        {"first wave without data", {0, 11}, {{11, 3}}, 0, {11}},
        {"single job without data", {0}, {}, nazli::sidNoMatchingRecord, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCJobList jobs;
        EXPECT_EQ(BuildJobList(jobs, c.waves, Horizons({{1, 4}, {2, 7}}), true, Counts(c.rays)),
                  c.code);
        EXPECT_EQ(Ids(jobs), c.ids);
        for (const TCJobRec& j : jobs) {
            // After pruning, the checked jobs are exactly the jobs with data.
            EXPECT_EQ(j.Checked, !j.WithoutData());
            if (!j.WithoutData()) {
                // Jobs with data hold their own wave's count, not key 0's count.
                EXPECT_EQ(j.Rays, c.rays.at(j.WaveId));
            }
        }
    }
    // A kept job without data still brings its horizon into the deeper wave's vector.
    TCJobList jobs;
    ASSERT_EQ(BuildJobList(jobs, {0, 11, 21}, Horizons({{1, 4}, {2, 7}}), true,
                           Counts({{0, 4}, {21, 2}})),
              0);
    TCCVect v;
    // The placeholder still puts horizon 1's row first, so wave 21 sits at index 1 of a two-entry
    // vector.
    EXPECT_EQ(jobs.BuildConvVector(21, v), 1);
    EXPECT_EQ(v.size(), 2u);
    // A placeholder shows a blank wave column.
    EXPECT_EQ(TCJobList::WaveText(jobs[1]), "  ");
    EXPECT_EQ(TCJobList::WaveText(jobs[2]), "  21");
}

TEST(NazliJobList, PageTexts)
{
    TCJobList jobs;
    ASSERT_EQ(BuildJobList(jobs, {0, 11}, Horizons({{1, 4}}), false, Counts({{0, 1}})), 0);
    jobs.SetCC(1, 0.6f);
    EXPECT_EQ(TCJobList::HorizonText(jobs[0]), "");
    EXPECT_EQ(TCJobList::CCText(jobs[0]), "");
    EXPECT_EQ(TCJobList::HorizonText(jobs[1]), "1");
    // The coefficient set through job 1 shows at three decimals.
    EXPECT_EQ(TCJobList::CCText(jobs[1]), "0.600");
    EXPECT_EQ(TCJobList::WaveTypeText(jobs[0]), "First wave");
    EXPECT_EQ(TCJobList::WaveTypeText(jobs[1]), "Reflected converted");
}

TEST(NazliJobLog, ConversionCoefficientLineOnlyForConvertedWaves)
{
    TCJobList jobs;
    // Waves 0, 10 and 12 are not converted, while 13, 21 and 23 are.
    ASSERT_EQ(BuildJobList(jobs, {0, 10, 12, 13, 21, 23}, Horizons({{1, 4}, {2, 7}}), false,
                           Counts({{0, 1}})),
              0);
    // Job 1 is wave 10 on horizon 1, so 0.5 reaches 10, 12 and 13. Job 4 is wave 21, so 0.75
    // reaches 21 and 23.
    jobs.SetCC(0 + 1, 0.5f);
    jobs.SetCC(4, 0.75f);
    // The CC line lists the vector up to the wave's layer: wave 13 has layer 0 and gets one value,
    // waves 21 and 23 have layer 1 and get two.
    const std::map<int, std::vector<std::string>> expected = {
        {0, {"", "WAVE 0"}},
        {10, {"", "WAVE 10"}},
        {12, {"", "WAVE 12"}},
        {13, {"", "WAVE 13", "CC: 0.500"}},
        {21, {"", "WAVE 21", "CC: 0.500, 0.750"}},
        {23, {"", "WAVE 23", "CC: 0.500, 0.750"}},
    };
    for (const TCJobRec& job : jobs) {
        TCJobLog log;
        TCCVect v;
        const int layer = jobs.BuildConvVector(job.WaveId, v);
        // Each job gets its own log, so the lines compared belong to that job alone.
        log.WriteJob(job, v, layer);
        EXPECT_EQ(log.Lines(), expected.at(job.WaveId)) << job.WaveId;
    }
}
