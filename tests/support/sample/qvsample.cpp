// qvsample: writes the sample projects "Sample line" and "Sample basement" into the working
// folder on its command line. Exit status 0 when written, 1 when refused or failed (the reason on
// standard error), 2 for a wrong command line.
#include "tests/support/sample/sample_survey.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "Usage: qvsample <working folder>\n"
                     "Writes the sample projects \""
                  << qvsample::kProjectName << "\" and \"" << qvsample::kStudyName
                  << "\" into the working folder.\n";
        return 2;
    }
    std::string error;
    try {
        error = qvsample::MakeSampleSurvey(
            argv[1], [](const std::string& step) { std::cout << step << "..." << std::endl; });
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        std::cerr << "qvsample: " << error << '\n';
        return 1;
    }
    std::cout << "The sample projects \"" << qvsample::kProjectName << "\" and \""
              << qvsample::kStudyName << "\" are in " << argv[1] << '\n';
    return 0;
}
