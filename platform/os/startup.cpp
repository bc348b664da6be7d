/*
 * Keeps the program's path and arguments in mutex-guarded state; InitProgram also sets numbers to
 * the C locale, and ParamStr returns the path at 0 and the stored arguments from 1.
 */
#include "platform/os/startup.h"

#include <clocale>
#include <filesystem>
#include <mutex>

namespace qvos
{

namespace
{
std::mutex g_mutex;
std::vector<std::string> g_args;
std::string g_program;
} // namespace

void SetProgramArguments(int argc, const char* const* argv)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_args.clear();
    std::error_code ec;
    g_program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // Falls back to argv[0] when /proc/self/exe cannot be read; empty when argc is 0.
    if (ec)
        g_program = argc > 0 && argv[0] ? argv[0] : "";
    for (int i = 1; i < argc; ++i)
        g_args.emplace_back(argv[i] ? argv[i] : "");
}

void InitProgram(int argc, const char* const* argv)
{
    std::setlocale(LC_NUMERIC, "C");
    SetProgramArguments(argc, argv);
}

const std::vector<std::string>& ProgramArguments()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_args;
}

std::size_t ParamCount()
{
    return ProgramArguments().size();
}

std::string ParamStr(std::size_t i)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (i == 0)
        return g_program;
    // With two arguments, ParamStr(2) is g_args[1] and ParamStr(3) is empty.
    return i <= g_args.size() ? g_args[i - 1] : std::string();
}

} // namespace qvos
