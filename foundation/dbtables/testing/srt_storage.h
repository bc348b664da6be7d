// An SRT work folder as the SRT data viewer leaves it, written by the tests: the pick table
// "uv_srt.db" with its line index and the information file "srtinfo.wenro".
#pragma once

#include <string>
#include <vector>

namespace srtstoragetest
{

struct Pick {
    int line;
    int wave;
    double xr;
    double zr = 0.0;
    double t = 0.0;
    int source = 1;
    double xs = 0.0;
    double zs = 0.0;
};

// The pick table with the unique index "LnNum" on (FLn, FNum); picks numbered per line in the
// order given.
void WritePicks(const std::string& folder, const std::vector<Pick>& picks);
void WriteInfo(const std::string& folder, const std::string& name, const std::string& xfmt,
               const std::string& tfmt);

} // namespace srtstoragetest
