// Velocity-column files: per column a header "X=<x>" and, from the top down, one line of
// elevation and velocity per node.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "model/quasigrid/brelk2_export.h"

enum VCOperation : int { vcoRead = 0, vcoAppend = 1 };
enum VCReadPosition : int { vcpStart = 0, vcpWithin = 1, vcpEnd = 2 };

class BRELK2_API VCFiler
{
  public:
    // Appending keeps the file's text and replaces the file by it and the new column (see
    // qvos::WriteFileAtomic), so a failed append leaves the file as it was. On failure to open,
    // the reason goes to *error when given.
    VCFiler(const std::string& file, VCOperation op, std::string* error = nullptr);
    ~VCFiler();
    VCFiler(const VCFiler&) = delete;
    VCFiler& operator=(const VCFiler&) = delete;

    bool Opened() const { return opened_; }
    // False for mismatched lists or when the file cannot be written; the reason of a write
    // failure goes to *error when given.
    bool AppendCol(float x, const std::vector<float>& z, const std::vector<float>& v,
                   std::string* error = nullptr);
    // 0 done; 1 format error; 2 elevations not strictly falling; 3 a velocity not positive.
    int ReadNextCol(float& x, std::vector<float>& z, std::vector<float>& v, VCReadPosition& pos);
    // Lines read so far; after a failed read, the 1-based number of the offending line.
    int GetLineCount() const { return lines_; }

  private:
    bool ReadLine(std::string& line);
    static bool HeaderX(const std::string& line, float& x);

    std::ifstream in_;
    std::string path_;
    std::string text_; // the appended file's text so far
    float pendingX_ = 0.0f;
    bool opened_ = false;
    int lines_ = 0;
};
