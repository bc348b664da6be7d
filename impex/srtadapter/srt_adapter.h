// The SRT data adapter's conversion: an SRT, SRW, #DT or #YB file is read into the working
// table "ua_srt.db" (every point checked against the model rectangle, every wave against the
// adapter's rule), sources and receivers are snapped to the project's resolution coarsened by
// the gains and numbered so that one cell has one number and one number one cell, and the
// table is written as SRT text, one line per wave, source and receiver. Qt-free; the window
// only hands over the names and the settings and shows the message.
//
// Rows of cells are counted down from the model's surface, not from the rectangle's top: a
// point on the surface stays on it, and the output (rounded to the resolution format) imports
// back into an observation node, whose importer places a point above the surface by no more
// than half its written step or the project's Z resolution on the surface.
#pragma once

#include "impex/common/srt_forms.h"
#include "impex/common/srt_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TCQV2Project;

namespace qvdb
{
class Table;
}

namespace qvselk
{

// The project's side of a conversion: the model rectangle (top the higher elevation), the
// computation resolution and the surface of the project's models.
struct AdapterGrid {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float xRes = 0.0f;
    float zRes = 0.0f;
    // The top lines of the project's model nodes, each as (x, z) vertices from left to right;
    // none for a project without a model.
    std::vector<std::vector<std::pair<float, float>>> surfaces;

    // The rectangle and the resolution; no surface.
    static AdapterGrid FromProject(const TCQV2Project& project);
    // Adds the top line of every model node of the project folder; "" or the reason a model
    // table could not be read.
    std::string LoadSurfaces(const std::string& projectFolder);
    // The surface at x: the lowest of the models' top lines (a point below it lies inside every
    // model of the project), never above the rectangle's top.
    double SurfaceZ(double x) const;
};

// The user's side: gains in per cent and the first source and receiver numbers.
struct AdapterOptions {
    int xGain = 1;
    int zGain = 1;
    std::int32_t firstSource = 1;
    std::int32_t firstReceiver = 1;
};

class SrtAdapter
{
  public:
    // The working table lives in tempFolder (the project temporary folder).
    explicit SrtAdapter(std::string tempFolder);
    ~SrtAdapter();
    SrtAdapter(const SrtAdapter&) = delete;
    SrtAdapter& operator=(const SrtAdapter&) = delete;

    // The whole conversion; "" when it succeeded, else the message for the user. The output
    // file takes the new text only when everything succeeded: a failure leaves an earlier
    // file of that name as it was. The output may be the input file.
    std::string Convert(const std::string& input, const std::string& output,
                        const AdapterGrid& grid, const AdapterOptions& options,
                        const qvimpex::AdapterSrtLine& line);

    // The steps, in the order Convert runs them; each returns "" or the message.
    std::string CreateWorkTable();
    std::string ReadInput(const std::string& input, const AdapterGrid& grid);
    // Snaps the sources (or receivers) of every record and numbers them from `first`.
    std::string RenumberPoints(bool sources, const AdapterGrid& grid,
                               const AdapterOptions& options);
    std::string WriteSrt(const std::string& output, const qvimpex::AdapterSrtLine& line);

    // Removes the working table (the window does so when it closes).
    bool RemoveWorkTable();

    // The table, open while a conversion runs; closed between conversions.
    qvdb::Table& WorkTable() { return *table_; }
    const std::string& TempFolder() const { return folder_; }
    // Why the last step failed beyond its message (the system's or the table layer's reason),
    // for the log.
    const std::string& Detail() const { return detail_; }

    // Test seam: the output stream fails when this many data lines have been written
    // (negative: never).
    void SetWriteFailureAfter(int lines) { failAfter_ = lines; }

  private:
    bool Reopen(bool exclusive);
    void DropIndex(const std::string& name);

    std::string folder_;
    std::unique_ptr<qvdb::Table> table_;
    std::string detail_;
    int failAfter_ = -1;
};

} // namespace qvselk
