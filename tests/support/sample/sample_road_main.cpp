// qvsampleroad: runs the road through the sample survey of a working folder without windows
// (forward, then damped inversions each followed by the forward problem on the update) and
// prints the misfit after each step. Exit status 0 when done, 1 on a failure (the reason on
// standard error), 2 for a wrong command line.
#include "platform/os/text_core.h"
#include "tests/support/sample/sample_road.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::optional<int> rounds = argc == 3   ? std::optional<int>(1)
                                      : argc == 4 ? qvos::ParseInt32(argv[3])
                                                  : std::nullopt;
    if (!rounds || *rounds < 1 || *rounds > 10) {
        std::cerr << "Usage: qvsampleroad <working folder> <scratch folder> [rounds 1-10]\n";
        return 2;
    }
    std::vector<double> misfits;
    const std::string error = qvsample::RunRoad(argv[1], argv[2], *rounds, misfits);
    for (std::size_t i = 0; i < misfits.size(); ++i)
        std::cout << (i == 0 ? "starting model" : "update " + std::to_string(i)) << ": misfit "
                  << misfits[i] * 1000.0 << " ms\n";
    if (!error.empty()) {
        std::cerr << "qvsampleroad: " << error << '\n';
        return 1;
    }
    return 0;
}
