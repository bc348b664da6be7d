/*
 * Test helpers for the fps builders. Builder loads a node's project, model and curve, then points
 * its data module at its own members. RunStageThread opens an endpoint on the calling thread and
 * logs each posted record until an end code arrives; Rows and Count read node tables back.
 */
#include "workers/fpsbuilder/fps_test_support.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "workers/fpsbuilder/fps_stages.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace fpstest
{

Builder::Builder(std::unique_ptr<TDM0> module, const std::string& nodeFolder, int wave)
    : dm(std::move(module))
{
    if (!project.Init(nodeFolder))
        throw std::runtime_error("project");
    params.wave = static_cast<std::int16_t>(wave);
    if (!LoadModelAndCurve(project, model, curve))
        throw std::runtime_error("model");
    // The module keeps raw pointers into this Builder's members, so the Builder must outlive the
    // module's use of them and must not be copied or moved.
    dm->project = &project;
    dm->curve = &curve;
    dm->params = &params;
    dm->SetDatabase(nodeFolder);
}

StageRun
RunStageThread(const std::function<std::unique_ptr<TCStageThread>(qvos::WindowHandle)>& make,
               const std::function<void(TCStageThread&, const Record&)>& onRecord)
{
    StageRun run;
    bool ended = false;
    // Declared before the endpoint so the callback can reach it; records that arrive before `make`
    // returns skip `onRecord`.
    std::unique_ptr<TCStageThread> stage;
    auto endpoint = qvos::Endpoint::Open([&](const qvos::Message& m) -> std::int64_t {
        TCInterProcMes r;
        // Anything other than a cracked message on the local channel is ignored.
        if (m.message != ChannelMessage(ipcLocal) || !r.CrackMessage(m))
            return 0;
        const Record rec{r.SenderId(), r.Code(), r.High(), r.Low()};
        run.records.push_back(rec);
        // Any of these three codes ends the pump, and that record's number becomes the result.
        if (rec.code == 137 || rec.code == 145 || rec.code == 148) {
            run.result = rec.number;
            ended = true;
        }
        if (onRecord && stage)
            onRecord(*stage, rec);
        return 0;
    });
    stage = make(endpoint->handle());
    stage->Start();
    // Pumping lasts at most two minutes; WaitFor then joins the thread even if no end record came.
    qvos::PumpUntil([&] { return ended; }, std::chrono::minutes(2));
    stage->WaitFor();
    return run;
}

std::vector<std::vector<double>> Rows(const std::string& folder, const std::string& sql)
{
    std::vector<std::vector<double>> rows;
    qvdb::Query q(folder);
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next()) {
        std::vector<double> row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const qvdb::Field& f = q.Fields(i);
            // Text fields give the code of their first character, so "A" gives 65.0 and empty text
            // gives 0.0.
            if (f.IsNull())
                row.push_back(std::numeric_limits<double>::quiet_NaN());
            else if (const auto* text = std::get_if<std::string>(&f.AsValue()))
                row.push_back(text->empty() ? 0.0 : double((*text)[0]));
            else
                row.push_back(f.AsFloat());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int Count(const std::string& folder, const std::string& table)
{
    // Gives -1 when the filled count is negative or the file is absent.
    return DBFileExistsAndFilled(folder, table) >= 0 && DBFileExists(folder, table)
               ? DBFileExistsAndFilled(folder, table)
               : -1;
}

} // namespace fpstest
