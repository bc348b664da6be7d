// Helpers of the builders' tests: a small survey node and a stage run that collects the
// records the stage thread posts.
#pragma once

#include "model/project/project.h"
#include "platform/os/transport.h"
#include "workers/forwardsolver/testing/test_project.h"
#include "workers/fpsbuilder/fps_data_module.h"
#include "workers/fpsbuilder/hfps_params.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCStageThread;

namespace fpstest
{

// One record a stage posted: sender, code and the number in the high half.
struct Record {
    std::uint16_t sender = 0;
    std::uint16_t code = 0;
    std::uint16_t number = 0;
    std::uint16_t low = 0;
};

struct StageRun {
    std::vector<Record> records;
    int result = -1; // the end record's number
};

// A builder's world on one node: project, curve, parameters and a data module.
struct Builder {
    explicit Builder(std::unique_ptr<TDM0> module, const std::string& nodeFolder, int wave);
    TCQV2Project project;
    BCQuasiGrid model;
    TCUpperCurve curve;
    TCHfpsParams params;
    std::unique_ptr<TDM0> dm;
};

// Makes the stage with the window handle of an endpoint of this thread, starts it, pumps
// until its end record (at most a minute) and joins it; `onRecord` sees each record as it
// arrives (and may stop the stage).
StageRun
RunStageThread(const std::function<std::unique_ptr<TCStageThread>(qvos::WindowHandle)>& make,
               const std::function<void(TCStageThread&, const Record&)>& onRecord = {});

// Rows of a query over a node table, each row's values as doubles (null as NaN).
std::vector<std::vector<double>> Rows(const std::string& folder, const std::string& sql);
// Number of records of a table, -1 when it has no file.
int Count(const std::string& folder, const std::string& table);

} // namespace fpstest
