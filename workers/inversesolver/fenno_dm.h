// The inverse-problem solver's data module: the node it runs on, the project, the model with
// its fixed cells, the forward-problem node's ray table and statistics, the derived default
// settings, the run's base name and the control record handed to the solver library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "workers/inversesolver/control_record.h"

namespace qvdb
{
class Table;
}

namespace fenno
{

class TFennoDM
{
  public:
    // nodeFolder: the inverse-problem node; workFolder: where the run's files are written
    // (the temporary folder, which the program makes current; empty means the current folder
    // at the time of writing).
    explicit TFennoDM(std::string nodeFolder, std::string workFolder = {});
    ~TFennoDM();
    TFennoDM(const TFennoDM&) = delete;
    TFennoDM& operator=(const TFennoDM&) = delete;

    // The start-up load: 0, or the string id of the failure.
    int LoadData();
    bool QueryRayStats();
    // Fills the record for a run; false for a grid the solver cannot take.
    bool FillControlRecord(const TCFennoSettings& settings);
    // Writes the solver's input; empty on success, else the message to show.
    std::string PrepareRun(const TCFennoSettings& settings);
    // Reads the solution back into column 8 of the node's model table; a SolutionResult.
    int StoreSolution();
    // The reason of the last failure of LoadData, PrepareRun or StoreSolution in the words of
    // the table, the file or the system that gave it; empty when it gave none.
    const std::string& ErrorText() const { return errorText_; }

    // Receives the preparation's progress steps.
    void SetProgressSink(std::function<void(int)> sink) { progress_ = std::move(sink); }

    InvControlRecord& Record() { return record_; }
    BCEQuasiGrid& Model() { return model_; }
    TCQV2Project& Project() { return project_; }
    int RayCount() const { return rayCount_; }
    // Rays of the catalogue left out of the run for their observed time (UsableObservedTime).
    int RaysLeftOut() const { return raysLeftOut_; }
    const TCRayTableStats& Stats() const { return stats_; }
    const TCFennoSettings& DefaultSettings() const { return defaults_; }
    int NumOfFixes() const { return fixes_; }
    const std::string& RunBaseName() const { return baseName_; }
    const std::string& NodeFolder() const { return nodeFolder_; }
    const std::string& ParentFolder() const { return parentFolder_; }
    // The path of the run's file with the extension (".cel", ".fix", ".sol").
    std::string RunFilePath(const std::string& extension) const;
    // Removes the run's own files by their absolute names; nothing when there is no base name.
    void DeleteRunFiles() const;

  private:
    int WriteCellFile(qvdb::Table& rays, qvdb::Table& paths, std::string& error, int& raysWithPath);

    std::function<void(int)> progress_;
    std::string parentFolder_;
    std::string nodeFolder_;
    std::string workFolder_;
    TCQV2Project project_;
    BCEQuasiGrid model_;
    int rayCount_ = 0;
    int raysLeftOut_ = 0;
    TCRayTableStats stats_;
    TCFennoSettings defaults_;
    InvControlRecord record_;
    int fixes_ = 0;
    std::string baseName_;
    std::string errorText_;
    std::unique_ptr<qvdb::Table> p_tabCat;
};

} // namespace fenno
