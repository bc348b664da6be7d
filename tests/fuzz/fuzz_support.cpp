/*
 * Gives every fuzz target one temporary root folder per process, made on first use by TempDir and
 * removed at exit unless QV_KEEP_FUZZ_FILES is set. Making the root also points the data, runtime
 * and message-log variables into it and sets the numeric locale. FreshDir and WriteInput place
 * their folders and files under that root, and Broken reports a failure by printing and aborting.
 */
#include "tests/fuzz/fuzz_support.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvfuzz
{

namespace
{

// Empty until MakeRoot runs, so RemoveRoot does nothing before then.
std::string g_root;

void RemoveRoot()
{
    std::error_code ec;
    if (!g_root.empty() && !std::getenv("QV_KEEP_FUZZ_FILES"))
        fs::remove_all(g_root, ec);
}

std::string MakeRoot()
{
    std::string tmpl = (fs::temp_directory_path() / "qvfuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it writes into tmpl's own buffer.
    if (!mkdtemp(tmpl.data()))
        Broken("cannot make a temporary folder");
    g_root = tmpl;
    std::atexit(RemoveRoot);
    const std::string data = g_root + "/data";
    const std::string runtime = g_root + "/run";
    fs::create_directories(data);
    fs::create_directories(runtime);
    // The XDG convention requires the runtime folder to be accessible only by its owner.
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("QUORVEL_DATA", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QUORVEL_MESSAGE_LOG", "/dev/null", 1);
    // The "C" locale keeps '.' as the decimal point for number text.
    std::setlocale(LC_NUMERIC, "C");
    return g_root;
}

} // namespace

const std::string& TempDir()
{
    static const std::string root = MakeRoot();
    return root;
}

std::string FreshDir(const std::string& name)
{
    const fs::path dir = fs::path(TempDir()) / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

std::string WriteInput(const std::string& name, std::string_view bytes)
{
    const std::string path = (fs::path(TempDir()) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking after close also catches failures that only show when the data is flushed.
    if (!out)
        Broken("cannot write " + path);
    return path;
}

std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    // Size zero gives an empty view, so a null data pointer is never used.
    return size == 0 ? std::string_view()
                     : std::string_view(reinterpret_cast<const char*>(data), size);
}

void Broken(const std::string& what)
{
    std::fprintf(stderr, "broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace qvfuzz
