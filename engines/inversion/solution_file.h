// The solution file: the cell file's header and starting model, the run's settings and fit,
// and the packed solution with the coverage signs.
#pragma once

#include "engines/inversion/cell_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yembo
{

struct SolutionContent {
    const CellHeader* header = nullptr;
    const float* startVelocity = nullptr;
    const float* solution = nullptr;
    const std::vector<std::uint8_t>* covered = nullptr; // non-zero for covered cells
    std::string fixName;
    std::string solutionName;
    bool fixFlag = false;
    bool thresholdFlag = false;
    int method = 0;
    float accuracy = 0;
    float alpha = 0;
    int constraintKind = 0;
    float constraint[3] = {0, 0, 0};
    float thresholdPercent = 0;
    int raysUsed = 0;
    float objectiveBefore = 0;
    float objectiveAfter = 0;
};

// Counts as covered every uncovered cell of a grid column that lies between covered ones.
void FillColumnGaps(const CellHeader& header, std::vector<std::uint8_t>& covered);

// The file's bytes.
std::vector<unsigned char> BuildSolutionFile(const SolutionContent& content);

// Writes the file: result::kSolutionNotCreated when it cannot be created,
// result::kSolutionWriteFailed when a write fails (the file is then removed).
void WriteSolutionFile(const SolutionContent& content);

} // namespace yembo
