// Small generated projects for the tests of the forward and inverse solvers: a project
// folder with its project file and wave list, a model node with "model.db" and the horizon
// list, an observation node with "src.db", "rcv.db" and the ray catalogue "raytime.db", and a
// forward-problem node holding the model's copy as the project manager makes it. Also a run
// of the forward-problem solver to its end without a window (the solver's core driven the
// way its window drives it, forward_run.h), for tests that need computed times and rays.
#pragma once

#include "model/project/project.h"
#include "model/quasigrid/horizons.h"
#include "model/quasigrid/quasigrid.h"
#include "workers/forwardsolver/testing/forward_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nazlitest
{

// A rectangular quasi-grid; velocity(x, z) is taken at the centre of each cell.
struct ModelLayout {
    float left = 0.0f;
    float right = 1000.0f;
    float bottom = -200.0f;
    float top = 0.0f;
    int nx = 51;
    int nz = 11;
    std::function<double(double x, double z)> velocity = [](double, double) { return 2000.0; };
    // Horizons by (id, h-line counted from the top, 0 = the surface).
    std::vector<std::pair<int, int>> horizons;
};

struct Station {
    int id = 0;
    float x = 0.0f;
    float z = 0.0f;
};

class TestProject
{
  public:
    // Makes the folders "<temp>/Line", "model 1", "observations 2" and "fp 3" with the
    // project file of the kind (resolution xRes, zRes), the wave list, the model and its
    // horizons (copied into the forward-problem node too) and empty observation tables.
    TestProject(TCProjKind kind, const ModelLayout& model, const std::vector<int>& waves = {0},
                float xRes = 1.0f, float zRes = 1.0f);

    std::string project;
    std::string modelNode;
    std::string obsNode;
    std::string fpNode;

    // Writes the spread tables of the observation node.
    void SetSpread(const std::vector<Station>& sources, const std::vector<Station>& receivers);
    // Appends one catalogue record (FR numbered on); an empty observed time stays null.
    void AddCouple(int wave, const Station& source, const Station& receiver,
                   std::optional<double> observed = std::nullopt);
    // Every source with every receiver, observed time by the function when given.
    void AddAllCouples(int wave, const std::vector<Station>& sources,
                       const std::vector<Station>& receivers,
                       const std::function<double(const Station&, const Station&)>& observed = {});
    // Empties the catalogue.
    void ClearCatalogue();

    // The project as a module on the forward-problem node sees it.
    TCQV2Project LoadProject() const;
    const BCQuasiGrid& Grid() const { return grid_; }

  private:
    BCQuasiGrid grid_;
    int nextRecord_ = 1;
};

// Stations every `step` along the surface of the model from x0 to x1, ids from firstId.
std::vector<Station> SurfaceStations(float x0, float x1, float step, int firstId, float z = 0.0f);

// Every record of a table of `folder` in its primary key's order, each record as one text:
// its fields joined by '|', numbers with 17 digits, null as "null" (to compare runs row for row).
std::vector<std::string> TableRecords(const std::string& folder, const std::string& table);

} // namespace nazlitest
