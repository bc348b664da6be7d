// qvsample: writes the sample survey "Sample line" into the working folder on its command
// line. Exit status 0 when written, 1 when refused or failed (the reason on standard error),
// 2 for a wrong command line.
#include "tests/support/sample/sample_survey.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "Usage: qvsample <working folder>\n"
                     "Writes the sample project \""
                  << qvsample::kProjectName << "\" into the working folder.\n";
        return 2;
    }
    const std::string error = qvsample::MakeSampleSurvey(
        argv[1], [](const std::string& step) { std::cout << step << "..." << std::endl; });
    if (!error.empty()) {
        std::cerr << "qvsample: " << error << '\n';
        return 1;
    }
    std::cout << "The sample project \"" << qvsample::kProjectName << "\" is in " << argv[1]
              << '\n';
    return 0;
}
