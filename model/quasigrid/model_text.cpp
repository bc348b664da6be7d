#include "model/quasigrid/model_text.h"
#include "platform/os/text_file.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "model/quasigrid/detail/model_table_open.h"
#include "model/quasigrid/detail/text_lines.h"
#include "model/quasigrid/equasigrid.h"
#include "model/quasigrid/model_table.h"
#include "platform/os/messages.h"

using brelk2::Format;

TCModelImpex::TCModelImpex(const std::string& file, const std::string& folder, char mode)
{
    if (mode != 'I' && mode != 'E') {
        stage = 2;
        return;
    }
    try {
        table_ = brelk2::OpenModelTable(folder, false);
        if (mode == 'I') {
            brelk2::EmptyModelTable(*table_);
            table_->Refresh();
        }
    } catch (...) {
        stage = 1;
        return;
    }
    if (mode == 'I') {
        in_.open(file, std::ios::binary);
    } else {
        out_.open(file, std::ios::binary | std::ios::trunc);
    }
}

TCModelImpex::~TCModelImpex()
{
    if (table_) {
        try {
            table_->Close();
        } catch (...) {
        }
    }
}

void TCModelImpex::ApndRec()
{
    const qvdb::Value rec[] = {
        qvdb::Value(static_cast<std::int64_t>(record.number)),
        qvdb::Value(static_cast<double>(record.x)),
        qvdb::Value(static_cast<double>(record.col2)),
        qvdb::Value(static_cast<double>(record.z)),
        qvdb::Value(static_cast<double>(record.v)),
        qvdb::Value(static_cast<double>(record.col5)),
        qvdb::Value(),
        qvdb::Value(),
        qvdb::Value(static_cast<double>(record.col8)),
    };
    table_->AppendRecord(std::span<const qvdb::Value>(rec, 9));
}

void TCModelImpex::ReadRec()
{
    record.number = static_cast<std::int32_t>(table_->Fields(0).AsInteger());
    record.x = static_cast<float>(table_->Fields(1).AsFloat());
    record.z = static_cast<float>(table_->Fields(3).AsFloat());
    record.v = static_cast<float>(table_->Fields(4).AsFloat());
    record.col8 = static_cast<float>(table_->Fields(8).AsFloat());
}

bool TCModelImpex::Read(std::int64_t& n)
{
    try {
        table_->Refresh();
        n = table_->RecordCount();
        return true;
    } catch (...) {
        return false;
    }
}

int TCModelImpex::ImportVFT(int spacing, int& line)
{
    float xmin = FLT_MAX;
    float zmin = FLT_MAX;
    float xmax = -FLT_MAX;
    float zmax = -FLT_MAX;
    record = TCModelRecord();
    line = 1;
    int index = -1;
    if (stage != 0) {
        return 5;
    }
    // One transaction for the whole file; what was appended before a failure stays.
    bool inTransaction = false;
    auto finish = [&](int code) {
        if (inTransaction) {
            try {
                table_->Commit();
            } catch (...) {
            }
        }
        return code;
    };
    try {
        table_->StartTransaction();
        inTransaction = true;
    } catch (...) {
        return 6;
    }
    while (in_.is_open() && std::getline(in_, line_)) {
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        if (line_.empty()) {
            break;
        }
        items_ = brelk2::SplitItems(line_, " ,\t");
        if (items_.size() < 4) {
            return finish(5);
        }
        ++line;
        if (line >= kModelTableLimit) {
            return finish(6);
        }
        ++index;
        record.number = index;
        if (!brelk2::ParseFloat(items_[1], record.x) || !brelk2::ParseFloat(items_[2], record.z) ||
            !brelk2::ParseFloat(items_[3], record.v)) {
            return finish(5);
        }
        try {
            ApndRec();
        } catch (...) {
            qvos::ShowError("Error", "Model database overflow.", true);
            return finish(6);
        }
        xmin = std::min(xmin, record.x);
        xmax = std::max(xmax, record.x);
        zmin = std::min(zmin, record.z);
        zmax = std::max(zmax, record.z);
    }
    finish(0);
    const float xTol = (xmax - xmin) * 0.00001f;
    const float zTol = (zmax - zmin) * 0.00001f;
    return CheckDBModel(xTol, zTol, spacing, line);
}

int TCModelImpex::CheckDBModel(float xTol, float zTol, int spacing, int& line)
{
    std::int64_t n = 0;
    if (stage != 0 || !Read(n)) {
        line = 0;
        return -3;
    }
    if (n < 4) {
        line = 0;
        return -3;
    }
    try {
        table_->First();
        ReadRec();
        const float x0 = record.x;
        std::int64_t cnt = 0;
        for (; !table_->Eof(); table_->Next()) {
            ReadRec();
            if (!(std::fabs(record.x - x0) < xTol)) {
                break;
            }
            ++cnt;
        }
        if (cnt < 2 || n % cnt != 0 || n / cnt < 2) {
            line = 0;
            return -3;
        }
        const std::int64_t nx = n / cnt;
        const float sx = static_cast<float>(spacing) * xTol;
        const float sz = static_cast<float>(spacing) * zTol;
        table_->First();
        line = 1;
        float xprev = 0.0f;
        float z0 = 0.0f;
        for (std::int64_t v = 0; v < nx; ++v) {
            ReadRec();
            const float x = record.x;
            if (v > 0 && x - xprev < sx) {
                return 2;
            }
            xprev = x;
            float zprev = record.z;
            if (v == 0) {
                z0 = record.z;
            } else if (std::fabs(record.z - z0) > zTol) {
                return 4;
            }
            table_->Next();
            ++line;
            for (std::int64_t k = 1; k < cnt; ++k) {
                ReadRec();
                if (std::fabs(record.x - xprev) >= xTol) {
                    return 1;
                }
                if (record.z - zprev < sz) {
                    return 3;
                }
                zprev = record.z;
                table_->Next();
                ++line;
            }
        }
    } catch (...) {
        return 5;
    }
    return 0;
}

int TCModelImpex::GetModelColLength()
{
    try {
        std::int64_t n = 0;
        if (stage != 0 || !Read(n) || n == 0) {
            return 0;
        }
        table_->Last();
        ReadRec();
        const float xl = record.x;
        table_->First();
        ReadRec();
        const float x0 = record.x;
        const float tol = (xl - x0) * 0.00001f;
        int cnt = 0;
        for (; !table_->Eof(); table_->Next()) {
            ReadRec();
            if (!(std::fabs(record.x - x0) < tol)) {
                break;
            }
            ++cnt;
        }
        return cnt;
    } catch (...) {
        return 0;
    }
}

bool TCModelImpex::ExportVFT(bool inverted)
{
    std::int64_t n = 0;
    if (stage != 0 || !out_.is_open() || !Read(n) || n == 0) {
        return false;
    }
    const std::int64_t cnt = GetModelColLength();
    // A table whose verticals cannot be told apart has no node numbering to write.
    if (cnt <= 0 || n / cnt == 0) {
        return false;
    }
    const std::int64_t nx = n / cnt;
    try {
        std::int64_t i = 0;
        for (table_->First(); !table_->Eof(); table_->Next(), ++i) {
            ReadRec();
            const long long number = (i % cnt) * nx + i / cnt;
            out_ << Format("%9lld     %12.3f     %12.3f     %12.3f\r\n", number,
                           static_cast<double>(record.x), static_cast<double>(record.z),
                           static_cast<double>(inverted ? record.col8 : record.v));
        }
    } catch (...) {
        return false;
    }
    out_.flush();
    return !out_.fail();
}

bool TCModelImpex::ExportDAT(bool inverted)
{
    std::int64_t n = 0;
    if (stage != 0 || !out_.is_open() || !Read(n)) {
        return false;
    }
    out_ << "\"X\",\"Z\",\"V\"\r\n";
    try {
        for (table_->First(); !table_->Eof(); table_->Next()) {
            ReadRec();
            out_ << Format("%12.3f,   %12.3f,   %12.3f\r\n", static_cast<double>(record.x),
                           static_cast<double>(record.z),
                           static_cast<double>(inverted ? record.col8 : record.v));
        }
    } catch (...) {
        return false;
    }
    out_.flush();
    return !out_.fail();
}

bool SaveVelocityToVELfile(const std::string& file, BCQuasiGrid* grid)
{
    if (grid == nullptr) {
        return false;
    }
    int nx = 0;
    int nz = 0;
    grid->GetGridDimensions(nx, nz);
    const BCFRect& d = grid->GetDomainRect();
    std::string text = "V\r\n" + Format("%d\r\n%d\r\n", nx, nz) + "1\r\n";
    for (float f : {d.left, d.right, d.bottom, d.top, 0.0f, 0.0f}) {
        text += Format("%-12.3f\r\n", static_cast<double>(f));
    }
    const std::vector<float>& vv = grid->GetVV();
    for (int i = 0; i < nz; ++i) {
        for (int v = 0; v < nx; ++v) {
            text += Format("%9.2f", static_cast<double>(vv[v * nz + nz - 1 - i]));
        }
        text += "\r\n";
    }
    return qvos::WriteTextFile(file, text);
}

namespace
{
// The caller's value format must be one floating-point conversion and plain text: anything
// else could read arguments that are not there.
bool IsFloatFormat(const std::string& f)
{
    int conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < f.size() && std::string("-+ #0").find(f[j]) != std::string::npos) {
            ++j;
        }
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) {
            ++j;
        }
        if (j < f.size() && f[j] == '.') {
            ++j;
            while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) {
                ++j;
            }
        }
        if (j >= f.size() || std::string("fFeEgG").find(f[j]) == std::string::npos) {
            return false;
        }
        ++conversions;
        i = j;
    }
    return conversions == 1;
}
} // namespace

int SaveConstraintsToFIXfile(const std::string& file, BCEQuasiGrid* grid,
                             const std::string& valueFormat)
{
    if (grid == nullptr || grid->GetNumOfFixes() == 0) {
        return 1;
    }
    const std::string fmt = "1%13d   " + (IsFloatFormat(valueFormat) ? valueFormat : "%g") + "\r\n";
    int nx = 0;
    int nz = 0;
    grid->GetGridDimensions(nx, nz);
    int index = -1;
    float v = 0.0f;
    std::string text;
    while (grid->GetNextFix(index, v)) {
        const int number = (index % nz) * nx + index / nz + 1;
        char buf[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(buf, sizeof buf, fmt.c_str(), number, static_cast<double>(v));
#pragma GCC diagnostic pop
        text += buf;
    }
    return qvos::WriteTextFile(file, text) ? 0 : -1;
}
