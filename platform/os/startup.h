// The Qt-free part of every program's start: the program's arguments as the shared
// command-line parser gives them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qvos
{

// The Qt-free start of a program: numbers in the C locale (the full stop is the decimal point
// in every file, setting and SQL text) and the arguments kept. Programs with windows call
// qvui::InitApplication instead, which does this once the QApplication exists.
void InitProgram(int argc, const char* const* argv);

// Keeps the program's arguments (without the program itself) for ParamCount and ParamStr.
// The suite starts programs with their command line already split by SplitCommandLine, so
// argv holds the arguments as they were meant, quotes removed.
void SetProgramArguments(int argc, const char* const* argv);
// The arguments, without the program.
const std::vector<std::string>& ProgramArguments();
// Number of arguments, without the program.
std::size_t ParamCount();
// Argument i (1-based; 0 is the program's path); empty when out of range.
std::string ParamStr(std::size_t i);

} // namespace qvos
