// Building an observation node's spread tables "src.db", "rcv.db" and ray catalogue
// "raytime.db" from imported picks, one record at a time, with the checks every importer
// makes: both points inside the model (a point just above the surface, within what its file's
// rounding explains, is placed on it), one place per identifier, no two identifiers within the
// project's resolution of each other, one couple per wave, source and receiver.
#pragma once

#include "foundation/dbtables/table.h"
#include "model/project/srt_record.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BCQuasiGrid;
class TCQV2Project;

namespace qvimpex
{

// The unique index that keeps one couple per wave, source and receiver while the catalogue is
// filled; it is there only for that time.
inline constexpr std::string_view kCoupleIndex = "WNsNr";

// How precisely a number token was written: the unit of its last digit ("16.22": 0.01, "1200":
// 1, "1.5e2": 10); 0 for a token that is no number.
double WrittenStep(std::string_view token);

// The steps a point's coordinates were written with (0: exact, as from a table).
struct WrittenSteps {
    double x = 0.0;
    double z = 0.0;
};

// The written steps of both points of a pick, kept by the line of the file while the picks
// wait in the temporary table (which holds the values only).
struct PickSteps {
    WrittenSteps source;
    WrittenSteps receiver;
};
class StepsByLine
{
  public:
    void Clear() { lines_.clear(); }
    void Set(int line, const PickSteps& steps);
    // Zero steps for a line not set.
    PickSteps Of(int line) const;

  private:
    std::vector<PickSteps> lines_;
};

// The rule for a point read from a file: writers round what they write (the project's display
// and resolution formats), so a point put on the model's surface may read back a little above
// it. A point above the surface at most by the larger of the project's Z resolution and what
// rounding to its written Z step explains (half the step), the surface taken anywhere within
// half its written X step, is placed on the surface: the z returned is the surface's at x. Any
// other point keeps its z: one written "17" over a surface at 16.2 was above it.
float OntoSurface(const BCQuasiGrid& model, float x, float z, WrittenSteps written, float zRes);

// The importers' texts with their %d filled in order by the values.
std::string ImportText(std::string_view text, std::initializer_list<long long> values = {});
// "Internal import error [%d]." with the code.
std::string InternalImportError(int code);

// How the point check asks for a neighbour within the resolution: the project's display
// formats that round the query's bounds, and whether a neighbour with identifier 0 refuses the
// point. The default is the SRT import's; the spread import rounds by the X and Z formats and
// lets an identifier 0 pass.
struct PointCheckRule {
    char xFormat = 'R';
    char zFormat = 'R';
    bool zeroIdConflicts = true;
};

class ObservationTablesBuilder
{
  public:
    // The project gives the resolution and its text form, the model the inside test; both
    // must outlive the builder.
    ObservationTablesBuilder(std::string nodeFolder, const TCQV2Project& project,
                             const BCQuasiGrid& model);
    // Closes what is open: an unfinished build is rolled back and the index dropped.
    ~ObservationTablesBuilder();
    ObservationTablesBuilder(const ObservationTablesBuilder&) = delete;
    ObservationTablesBuilder& operator=(const ObservationTablesBuilder&) = delete;

    void SetPointCheckRule(const PointCheckRule& rule) { rule_ = rule; }

    // Makes the three tables anew from their samples (kErrNodeTables) and opens the spread
    // tables (kErrOpenTables). 0 or the code; the reason in Error().
    int CreateTables();
    // Gives the closed catalogue the couple index, opens it on that index and starts one
    // transaction on each table. 0 or kErrCatalogueIndex.
    int OpenCatalogue();
    // One pick: inside test, source, receiver, couple. A point read from a file comes with the
    // steps it was written with and is placed on the surface by OntoSurface first, so what the
    // suite's own writers wrote for a node imports back. False with the user's message in
    // Error() for a refused pick; a failure of the tables raises qvdb::TableError.
    bool Add(const TCSRTRec& pick, const PickSteps& written = {});
    // For an importer that makes its own checks in its own order: a source (kind 0) or
    // receiver (kind 1) appended as it is, and a couple whose wave, source and receiver are
    // not in the catalogue yet (false when they are: the first pick stands). A failure of the
    // tables raises qvdb::TableError.
    void AppendPoint(int kind, std::int32_t id, float x, float z);
    bool AppendCouple(const TCSRTRec& pick);
    // Commits the three tables, counts them, closes them and drops the index. False with the
    // reason in Error().
    bool Finish();
    // Rolls back and closes everything, dropping the index; safe to call at any time.
    void Close();

    std::int64_t Sources() const { return counts_[0]; }
    std::int64_t Receivers() const { return counts_[1]; }
    std::int64_t Couples() const { return counts_[2]; }
    const std::string& Error() const { return error_; }

  private:
    enum Kind { kSource = 0, kReceiver = 1 };
    bool AddPoint(Kind kind, std::int32_t id, float x, float z, std::int32_t line);
    bool AddCouple(const TCSRTRec& pick);
    void DropIndex();

    std::string node_;
    const TCQV2Project& project_;
    const BCQuasiGrid& model_;
    PointCheckRule rule_;
    qvdb::Table spread_[2];
    qvdb::Table catalogue_;
    std::unique_ptr<qvdb::Query> near_[2];
    std::int64_t counts_[3] = {0, 0, 0};
    std::int32_t nextCouple_ = 1;
    bool indexed_ = false;
    std::string error_;
};

} // namespace qvimpex
