// The user guide's own line, "Creek line", as a project the way the guide makes it: the Model
// page's rectangle, corner velocities and grid through the project dialog's checks and model
// builder, the physical resolution the dialog proposes, and SRT picks through the importer;
// and the lines and fields of its SRT files. The guide's tests of its first round and of its
// bad-pick road start from it.
#pragma once

#include "impex/common/srt_import.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "projectmanager/managerdialogs/project_setup.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvguide
{

// The lines of an SRT text, CR LF or LF, the header first; an empty line ends the data.
inline std::vector<std::string> SrtLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        out.push_back(line);
    }
    return out;
}

// The picks of an SRT text: its lines without the header.
inline std::vector<std::string> SrtDataLines(const std::string& text)
{
    std::vector<std::string> out = SrtLines(text);
    if (!out.empty())
        out.erase(out.begin());
    return out;
}

// The comma-separated fields of a pick line.
inline std::vector<std::string> SrtFields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        out.push_back(field);
    return out;
}

// The Model page as the user types it: the rectangle, the corner velocities (600 m/s at the
// top, 2400 m/s at the bottom) and m horizontals, n verticals.
inline TModelParamTexts CreekModelTexts()
{
    TModelParamTexts t;
    t[mpXmin] = "-10";
    t[mpXmax] = "250";
    t[mpZmin] = "40";
    t[mpZmax] = "100";
    t[mpVtl] = t[mpVtr] = "600";
    t[mpVbl] = t[mpVbr] = "2400";
    t[mpM] = "11";
    t[mpN] = "25";
    return t;
}

// The project with the dialog's primary model in its model and forward nodes and empty
// observations.
inline std::unique_ptr<nazlitest::TestProject> CreekProject()
{
    TIniModel ini;
    EXPECT_TRUE(CheckModelParams(CreekModelTexts(), TModelDlgKind::kCorner, ini).Ok());
    const std::string built = qvtest::MakeTempDir("creekdialog");
    EXPECT_TRUE(S2_CreateModel(built, false));
    TPrimaryModel model;
    EXPECT_TRUE(BuildCornerModel(ini, built, model).Ok);
    const TResolutionAxis rx =
        ResolutionAfterModel(model.Rect.right - model.Rect.left, model.MinDistance.x);
    const TResolutionAxis rz =
        ResolutionAfterModel(model.Rect.top - model.Rect.bottom, model.MinDistance.y);
    nazlitest::ModelLayout layout;
    layout.left = model.Rect.left;
    layout.right = model.Rect.right;
    layout.top = model.Rect.top;
    layout.bottom = model.Rect.bottom;
    layout.nx = ini.Nx;
    layout.nz = ini.Nz;
    auto p = std::make_unique<nazlitest::TestProject>(pkFATomography, layout, std::vector<int>{0},
                                                      float(rx.R), float(rz.R));
    EXPECT_TRUE(S2_CopyModel(built, p->modelNode, false));
    EXPECT_TRUE(S2_CopyModel(p->modelNode, p->fpNode, false));
    return p;
}

// What the importer says of an SRT file it took into an observations node with all its waves
// checked.
struct CreekImport {
    std::vector<int> fileWaves;
    long long records = 0;
    std::size_t sources = 0;
};

inline CreekImport ImportPicks(const std::string& obsNode, const std::string& srtFile)
{
    CreekImport out;
    qvimpex::SrtObservationImport imp(obsNode);
    EXPECT_EQ(imp.Start(), "");
    const qvimpex::ImportStep loaded = imp.LoadFile(srtFile);
    EXPECT_TRUE(loaded.ok) << loaded.message;
    out.fileWaves = imp.FileWaves();
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    const qvimpex::ImportStep imported = imp.Import(request);
    EXPECT_TRUE(imported.ok) << imported.message;
    out.records = imp.RecordCount();
    out.sources = imp.Sources().size();
    EXPECT_EQ(imp.Close(), qvimpex::SrtObservationImport::kImported);
    return out;
}

} // namespace qvguide
