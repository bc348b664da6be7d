#include "model/quasigrid/vcfiler.h"

#include <cfloat>

#include "model/quasigrid/detail/text_lines.h"

VCFiler::VCFiler(const std::string& file, VCOperation op)
{
    if (op == vcoRead) {
        in_.open(file, std::ios::binary);
        opened_ = in_.is_open();
    } else if (op == vcoAppend) {
        out_.open(file, std::ios::binary | std::ios::app);
        opened_ = out_.is_open();
    }
}

VCFiler::~VCFiler() = default;

bool VCFiler::AppendCol(float x, const std::vector<float>& z, const std::vector<float>& v)
{
    if (!opened_ || !out_.is_open() || z.empty() || z.size() != v.size()) {
        return false;
    }
    std::string text = brelk2::Format("%12.3f", static_cast<double>(x));
    text.erase(0, text.find_first_not_of(' '));
    std::string block = "X=" + text + "\r\n";
    for (std::size_t i = 0; i < z.size(); ++i) {
        block += brelk2::Format("%12.3f %12.3f\r\n", static_cast<double>(z[i]),
                                static_cast<double>(v[i]));
    }
    out_ << block;
    out_.flush();
    return !out_.fail();
}

bool VCFiler::ReadLine(std::string& line)
{
    if (!std::getline(in_, line)) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    ++lines_;
    return true;
}

bool VCFiler::HeaderX(const std::string& line, float& x)
{
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && brelk2::ParseFloat(line.substr(eq + 1), x);
}

int VCFiler::ReadNextCol(float& x, std::vector<float>& z, std::vector<float>& v,
                         VCReadPosition& pos)
{
    z.clear();
    v.clear();
    if (!opened_ || !in_.is_open()) {
        return 1;
    }
    std::string line;
    if (pos == vcpStart) {
        if (!ReadLine(line)) {
            ++lines_;
            return 1;
        }
        if (line.empty() || !HeaderX(line, x)) {
            return 1;
        }
    } else {
        x = pendingX_;
    }
    pos = vcpWithin;
    float zprev = FLT_MAX;
    for (;;) {
        if (in_.peek() == std::char_traits<char>::eof()) {
            break;
        }
        ReadLine(line);
        if (line.empty()) {
            pos = vcpEnd;
            break;
        }
        if (line.find('=') != std::string::npos) {
            if (!HeaderX(line, pendingX_)) {
                return 1;
            }
            break;
        }
        const std::vector<std::string> items = brelk2::SplitItems(line, ", \t");
        float ze = 0.0f;
        float ve = 0.0f;
        if (items.size() < 2 || !brelk2::ParseFloat(items[0], ze) ||
            !brelk2::ParseFloat(items[1], ve)) {
            return 1;
        }
        if (ze >= zprev) {
            return 2;
        }
        zprev = ze;
        if (ve <= 0.0f) {
            return 3;
        }
        z.push_back(ze);
        v.push_back(ve);
    }
    if (z.empty()) {
        return 1;
    }
    if (in_.peek() == std::char_traits<char>::eof()) {
        pos = vcpEnd;
    }
    return 0;
}
