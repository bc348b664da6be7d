// The benchmark programs' shared harness: a clock, medians, the peak memory of one case and
// one CSV row format for every program, so that scripts/bench.sh can print them together.
//
// Row: suite,case,sizes,parameters,runs,median_s,figures,peak_mib
//   parameters and figures are lists of key=value joined by ';' (no commas inside).
//   peak_mib is the high-water resident memory of the case above what the process held
//   when the case started.
// Lines starting with '#' are notes (skipped cases and why).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace qvbench
{

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class F> double Time(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return SecondsSince(t0);
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM); -1 when not readable.
inline double StatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atof(line.c_str() + n + 1);
    return -1.0;
}

// Peak memory of one case: the kernel's high-water mark is reset to the current resident size
// when the case starts (Linux clear_refs 5); where that is refused, the process peak stands.
class PeakMemory
{
  public:
    PeakMemory()
    {
        // A fixed mmap threshold keeps large blocks out of the heap, so that what one case
        // frees goes back to the system and the next case's peak is its own.
        static const bool fixed = mallopt(M_MMAP_THRESHOLD, 256 * 1024) != 0;
        (void)fixed;
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = StatusKiB("VmRSS");
    }
    // MiB above what the process held when the case started.
    double MiB() const
    {
        double hwm = StatusKiB("VmHWM");
        if (hwm < 0) {
            rusage ru{};
            getrusage(RUSAGE_SELF, &ru);
            hwm = static_cast<double>(ru.ru_maxrss);
        }
        return std::max(0.0, hwm - std::max(0.0, base_)) / 1024.0;
    }

  private:
    double base_ = 0.0;
};

// key=value list of a row.
class List
{
  public:
    List& Add(const std::string& key, const std::string& value)
    {
        text_ += (text_.empty() ? "" : ";") + key + "=" + value;
        return *this;
    }
    List& Add(const std::string& key, double value, const char* format = "%.4g")
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, format, value);
        return Add(key, std::string(buf));
    }
    List& Add(const std::string& key, long long value) { return Add(key, std::to_string(value)); }
    List& Add(const std::string& key, int value) { return Add(key, std::to_string(value)); }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

inline void Header()
{
    std::printf("suite,case,sizes,parameters,runs,median_s,figures,peak_mib\n");
    std::fflush(stdout);
}

inline void Row(const std::string& suite, const std::string& name, const std::string& sizes,
                const List& parameters, int runs, double medianSeconds, const List& figures,
                double peakMiB)
{
    std::printf("%s,%s,%s,%s,%d,%.6f,%s,%.1f\n", suite.c_str(), name.c_str(), sizes.c_str(),
                parameters.Text().c_str(), runs, medianSeconds, figures.Text().c_str(), peakMiB);
    std::fflush(stdout);
}

inline void Note(const std::string& text)
{
    std::printf("# %s\n", text.c_str());
    std::fflush(stdout);
}

// True when the program was started with --quick (small cases only).
inline bool Quick(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0)
            return true;
    return false;
}

} // namespace qvbench
