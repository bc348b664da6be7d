// A small inversion project for the data module's tests: the project folder with its project
// file and the four nodes "Model 1", "Observations 2", "FP 3" and "IP 4"; the model table of
// the inverse-problem node and the ray and ray-path tables of the forward-problem node.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fennotest
{

struct FixtureRay {
    std::int32_t ray = 0;
    double fto = 0.0;
    double ftc = 0.0;
    std::vector<std::int32_t> cells; // node index of each point, the source first
    std::vector<double> times;       // travel time from the source
};

struct FixtureSpec {
    int nx = 3;
    int nz = 2;
    float left = 0.0f;
    float right = 200.0f;
    float bottom = -50.0f;
    float top = 0.0f;
    std::vector<float> velocity; // node order; empty: 1000 + 10 * node
    std::vector<int> fixedNodes;
    std::vector<FixtureRay> rays;
};

struct FixtureProject {
    std::string project;
    std::string fpNode;
    std::string ipNode;
    std::string work; // folder for the run's files
};

FixtureProject MakeProject(const FixtureSpec& fixture);

// A ray along node row k of a grid of nz rows, from vertical `from` to vertical `to`, every
// step taking 0.05 s; observed 2 % later than computed when `late`.
FixtureRay RowRay(std::int32_t n, int nz, int k, int from, int to, bool late);

// A solution file of an nx x nz grid as far as the program reads it: the library's leading
// part as zeros, 7 rays used, objectives 2.0 and 0.5, and the packed solution.
std::string SolutionBytes(int nx, int nz, float least, float greatest,
                          const std::vector<std::int16_t>& codes);

// Column c of every record of the folder's model table.
std::vector<double> ModelColumn(const std::string& folder, int c);

// Makes the folder current for the scope: the solver library opens the record's names there.
class CurrentFolder
{
  public:
    explicit CurrentFolder(const std::string& dir);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path old_;
};

} // namespace fennotest
