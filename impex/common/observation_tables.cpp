/*
 * Builds a node's spread tables and ray catalogue from picks. CreateTables makes the tables anew
 * and opens both spread tables. OpenCatalogue then indexes and opens the catalogue and starts a
 * transaction on each table. Add, or AppendPoint and AppendCouple, runs once per pick, and Finish
 * commits and closes. Add moves a point onto the model's surface when its written rounding
 * explains the gap, refuses points outside the grid, and passes source and receiver through
 * AddPoint before AddCouple. spread_, catalogue_, the near_ queries and counts_ are shared by
 * every step, and Close drops the couple index whenever indexed_ is set.
 */
#include "impex/common/observation_tables.h"

#include "foundation/dbtables/dbextrz.h"
#include "impex/common/import_texts.h"
#include "impex/common/node_table_guard.h"
#include "impex/common/spread_tables.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace qvimpex
{

namespace
{

constexpr const char* kCatalogue = "raytime.db";
constexpr const char* kSpreadNames[2] = {"src.db", "rcv.db"};

} // namespace

// Counts the mantissa's digits and those after the point, then scales by the exponent: "16.22"
// gives 4 digits and 2 decimals, so 10^(0-2) = 0.01; "1.5e2" gives 1 decimal and exponent 2, so
// 10^(2-1) = 10.
double WrittenStep(std::string_view token)
{
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            decimals += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A sign or point with no digit, as "-" or ".", is no number.
    if (digits == 0)
        return 0.0;
    int exponent = 0;
    // Anything after the mantissa must be a whole exponent: "1.2.3" stops at the second point and
    // "1e" has no exponent digits, so both give 0.
    if (i < token.size()) {
        if (token[i] != 'e' && token[i] != 'E')
            return 0.0;
        const std::optional<std::int32_t> e = qvos::ParseInt32(token.substr(i + 1));
        // Bounding the exponent keeps std::pow within a double's range.
        if (!e || *e < -300 || *e > 300)
            return 0.0;
        exponent = *e;
    }
    return std::pow(10.0, exponent - decimals);
}

void StepsByLine::Set(int line, const PickSteps& steps)
{
    // Negative lines are ignored, so Of gives them zero steps.
    if (line < 0)
        return;
    // Lines skipped by the growth hold default (zero) steps until set.
    if (static_cast<std::size_t>(line) >= lines_.size())
        lines_.resize(static_cast<std::size_t>(line) + 1);
    lines_[static_cast<std::size_t>(line)] = steps;
}

PickSteps StepsByLine::Of(int line) const
{
    if (line < 0 || static_cast<std::size_t>(line) >= lines_.size())
        return {};
    return lines_[static_cast<std::size_t>(line)];
}

namespace
{
// How far a number written with this step can lie from the value it was written for: half the
// step (writers round to the nearest), and a few units of a float's last place of the value's
// size for the floats it passed through on the way. A point further above the surface than
// this was above it before it was written.
double RoundingOf(double step, double size)
{
    // For step 0.01 at size 5 this is 0.005 plus about 0.0000024.
    return 0.5 * std::fabs(step) +
           4.0 * static_cast<double>(std::numeric_limits<float>::epsilon()) * std::fabs(size);
}
} // namespace

float OntoSurface(const BCQuasiGrid& model, float x, float z, WrittenSteps written, float zRes)
{
    const std::vector<float>& xx = model.GetXX();
    // A grid with no columns has no surface to place a point on.
    if (xx.empty())
        return z;
    const float top = model.GetTopZ(x);
    // A point at or below the surface, or a NaN z, keeps its z.
    if (!(z > top))
        return z;
    // The highest the surface comes within the written X rounding: a rounded x on a slope moves
    // the surface under the point. The top is a polyline, so its highest point in the interval
    // is an end or a vertex.
    const double dx = RoundingOf(written.x, x);
    // With an exact x (step 0) the interval shrinks to a few float units around x.
    const float a = static_cast<float>(x - dx);
    const float b = static_cast<float>(x + dx);
    float highest = std::max({top, model.GetTopZ(a), model.GetTopZ(b)});
    // Vertices strictly inside; the two ends were already taken by GetTopZ(a) and GetTopZ(b).
    for (const float v : xx)
        if (a < v && v < b)
            highest = std::max(highest, model.GetTopZ(v));
    // Example: x 5 on a slope of 1, z 5.004, Z step 0.01, X step 0, zRes 0.001: highest is about
    // 5.0000024, slack about 0.005, the gap 0.004 fits, and the point goes to 5; z 5.007 leaves a
    // gap of 0.007 and stays.
    const double slack = std::max(static_cast<double>(std::fabs(zRes)),
                                  RoundingOf(written.z, std::fabs(z) + std::fabs(highest)));
    // The point goes to the surface at x itself, not to the highest point found.
    return z - highest <= slack ? top : z;
}

std::string ImportText(std::string_view text, std::initializer_list<long long> values)
{
    std::string out;
    auto value = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each "%d" takes the next value; "%d" left without a value is copied as text and surplus
        // values are ignored, so "a%db" with {7} gives "a7b".
        if (text.compare(i, 2, "%d") == 0 && value != values.end()) {
            out += std::to_string(*value++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string InternalImportError(int code)
{
    return ImportText(kTextInternal, {code});
}

ObservationTablesBuilder::ObservationTablesBuilder(std::string nodeFolder,
                                                   const TCQV2Project& project,
                                                   const BCQuasiGrid& model)
    : node_(std::move(nodeFolder)), project_(project), model_(model)
{
}

ObservationTablesBuilder::~ObservationTablesBuilder()
{
    Close();
}

int ObservationTablesBuilder::CreateTables()
{
    error_.clear();
    // Any failing table ends the loop, and the tables made before it stay.
    for (const std::string& name : kObservationTables) {
        qvdb::Table t(node_, name);
        if (!CreateDBTable(&t)) {
            error_ = qvdb::LastError();
            return kErrNodeTables;
        }
    }
    try {
        for (int k = 0; k < 2; ++k) {
            spread_[k].SetDatabaseName(node_);
            spread_[k].SetTableName(kSpreadNames[k]);
            spread_[k].Open();
        }
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        Close();
        return kErrOpenTables;
    }
    // Counts and couple numbers restart only once every table is open.
    counts_[0] = counts_[1] = counts_[2] = 0;
    nextCouple_ = 1;
    return 0;
}

int ObservationTablesBuilder::OpenCatalogue()
{
    error_.clear();
    try {
        // The index is changed while the catalogue is closed.
        catalogue_.Close();
        // An index left by an import that did not end would make the new one fail.
        const qvdb::TableSchema schema = qvdb::ReadTableSchema(node_, kCatalogue);
        for (const qvdb::IndexDef& index : schema.indexes)
            if (index.name == kCoupleIndex)
                qvdb::DeleteIndex(node_, kCatalogue, std::string(kCoupleIndex));
        qvdb::AddIndex(
            node_, kCatalogue,
            qvdb::IndexDef{std::string(kCoupleIndex), {"FW", "FNs", "FNr"}, true, false});
        // Set before the catalogue opens, so a failure from here on has Close delete the new
        // index.
        indexed_ = true;
        catalogue_.SetDatabaseName(node_);
        catalogue_.SetTableName(kCatalogue);
        catalogue_.Open();
        catalogue_.SetIndexName(kCoupleIndex);
        // One transaction per table: the build is one unit of work, and the many key searches
        // share one lock instead of taking one each.
        for (int k = 0; k < 2; ++k) {
            spread_[k].StartTransaction();
            // One query per spread table, built once and given its bounds by AddPoint for each new
            // point.
            near_[k] = std::make_unique<qvdb::Query>(spread_[k]);
            near_[k]->AddSql(fmt::format("SELECT FN, FX, FZ  FROM \"{}\"", kSpreadNames[k]));
            near_[k]->AddSql("WHERE (FX BETWEEN :x1 AND :x2) AND  (FZ BETWEEN :z1 AND :z2)");
        }
        catalogue_.StartTransaction();
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        Close();
        return kErrCatalogueIndex;
    }
    return 0;
}

bool ObservationTablesBuilder::Add(const TCSRTRec& read, const PickSteps& written)
{
    TCSRTRec pick = read;
    const float zRes = project_.Resolution.y;
    pick.SrcZ = OntoSurface(model_, static_cast<float>(pick.SrcX), static_cast<float>(pick.SrcZ),
                            written.source, zRes);
    pick.RcvZ = OntoSurface(model_, static_cast<float>(pick.RcvX), static_cast<float>(pick.RcvZ),
                            written.receiver, zRes);
    BCFPoint s(static_cast<float>(pick.SrcX), static_cast<float>(pick.SrcZ), 0.0f);
    BCFPoint r(static_cast<float>(pick.RcvX), static_cast<float>(pick.RcvZ), 0.0f);
    // A zero from InsideGrid refuses the pick, whose RayNum is its line in the message.
    if (model_.InsideGrid(s, false) == 0 || model_.InsideGrid(r, false) == 0) {
        error_ = ImportText(kTextOutsideModel, {pick.RayNum});
        return false;
    }
    // The source is checked and appended before the receiver, so a refused receiver can leave its
    // source in the spread table.
    if (!AddPoint(kSource, pick.SrcNum, static_cast<float>(pick.SrcX),
                  static_cast<float>(pick.SrcZ), pick.RayNum) ||
        !AddPoint(kReceiver, pick.RcvNum, static_cast<float>(pick.RcvX),
                  static_cast<float>(pick.RcvZ), pick.RayNum))
        return false;
    // A repeated couple returns false here and is not an error: the pick was still accepted.
    AddCouple(pick);
    return true;
}

bool ObservationTablesBuilder::AddPoint(Kind kind, std::int32_t id, float x, float z,
                                        std::int32_t line)
{
    qvdb::Table& t = spread_[kind];
    const float xres = project_.Resolution.x;
    const float zres = project_.Resolution.y;
    // A known identifier is accepted only at the same place, within the resolution on both axes
    // and without appending again.
    if (t.FindKey({qvdb::Value(std::int64_t{id})})) {
        if (std::fabs(x - t.FieldByName("FX").AsFloat()) < xres &&
            std::fabs(z - t.FieldByName("FZ").AsFloat()) < zres)
            return true;
        error_ = ImportText(kind == kSource ? kTextSourcePlaces : kTextReceiverPlaces, {id, line});
        return false;
    }
    // An empty table has no neighbour, so the first point skips the query.
    if (counts_[kind] > 0) {
        // The bounds as the project's display format writes them, bound as numbers.
        const auto bound = [this](float v, char letter) -> qvdb::Value {
            // A bound goes through the project's text form; if the text does not parse the raw
            // value is used. With resolution 1 and format "%7.3f", 101.4 - 1 becomes 100.4 and a
            // point at 100 falls outside; with "%7.1f", 101.04 - 1 reads "100.0" and takes it in.
            const std::optional<double> d = qvos::ParseDouble(project_.GetVarStr(v, letter));
            return qvdb::Value(d ? *d : static_cast<double>(v));
        };
        qvdb::Query& q = *near_[kind];
        q.SetParam("x1", bound(x - xres, rule_.xFormat));
        q.SetParam("x2", bound(x + xres, rule_.xFormat));
        q.SetParam("z1", bound(z - zres, rule_.zFormat));
        q.SetParam("z2", bound(z + zres, rule_.zFormat));
        q.Open();
        // Only the first neighbour found is named; it always has another identifier, since this
        // one was not in the table.
        const bool near = !q.Eof();
        const std::int64_t other = near ? q.FieldByName("FN").AsInteger() : 0;
        q.Close();
        // An identifier 0 refuses the point only under a rule with zeroIdConflicts.
        if (near && (other != 0 || rule_.zeroIdConflicts)) {
            error_ = ImportText(kind == kSource ? kTextSourceResolution : kTextReceiverResolution,
                                {id, other, line});
            return false;
        }
    }
    AppendSpreadPoint(t, id, x, z);
    ++counts_[kind];
    return true;
}

void ObservationTablesBuilder::AppendPoint(int kind, std::int32_t id, float x, float z)
{
    // Any kind other than 0 counts as a receiver.
    AppendSpreadPoint(spread_[kind == kSource ? kSource : kReceiver], id, x, z);
    ++counts_[kind == kSource ? kSource : kReceiver];
}

bool ObservationTablesBuilder::AppendCouple(const TCSRTRec& pick)
{
    return AddCouple(pick);
}

bool ObservationTablesBuilder::AddCouple(const TCSRTRec& pick)
{
    const qvdb::Value wave(std::int64_t{pick.Wave});
    const qvdb::Value src(std::int64_t{pick.SrcNum});
    const qvdb::Value rcv(std::int64_t{pick.RcvNum});
    // The search uses the couple index set by OpenCatalogue, so this needs that call first.
    if (catalogue_.FindKey({wave, src, rcv}))
        return false; // the first pick of a couple stands
    // Catalogue fields not set below keep a default Value.
    std::vector<qvdb::Value> values(static_cast<std::size_t>(catalogue_.FieldCount()));
    const auto set = [&](std::string_view field, qvdb::Value v) {
        const int i = catalogue_.FieldIndex(field);
        if (i < 0)
            throw qvdb::TableError(qvdb::TableError::Kind::Missing,
                                   fmt::format("the ray catalogue has no field {}", field));
        values[static_cast<std::size_t>(i)] = std::move(v);
    };
    set("FR", qvdb::Value(std::int64_t{nextCouple_}));
    set("FNs", src);
    set("FNr", rcv);
    set("FXs", qvdb::Value(pick.SrcX));
    set("FZs", qvdb::Value(pick.SrcZ));
    set("FXr", qvdb::Value(pick.RcvX));
    set("FZr", qvdb::Value(pick.RcvZ));
    set("FTo", qvdb::Value(pick.ObsTime));
    set("FW", wave);
    // FR numbers couples in the order they are appended, from 1.
    catalogue_.AppendRecord(values);
    ++nextCouple_;
    ++counts_[2];
    return true;
}

bool ObservationTablesBuilder::Finish()
{
    try {
        for (int k = 0; k < 2; ++k) {
            // The queries on the spread tables are released before those tables commit.
            near_[k].reset();
            spread_[k].Commit();
        }
        catalogue_.Commit();
        catalogue_.CancelRange();
        // The couple count is taken from the committed catalogue rather than from the appends.
        counts_[2] = catalogue_.RecordCount();
    } catch (const qvdb::TableError& e) {
        error_ = e.what();
        Close();
        return false;
    }
    // Close drops the index, and a failure there leaves its reason in error_, so the result is
    // read only after it.
    Close();
    return error_.empty();
}

void ObservationTablesBuilder::Close()
{
    // Closing can run again after Finish or on failure: tables and queries are just released, and
    // DropIndex acts only while indexed_ is set.
    for (int k = 0; k < 2; ++k) {
        near_[k].reset();
        spread_[k].Close();
    }
    catalogue_.Close();
    DropIndex();
}

void ObservationTablesBuilder::DropIndex()
{
    if (!indexed_)
        return;
    // Cleared before the delete, so a failed delete is not tried again by a later Close.
    indexed_ = false;
    try {
        qvdb::DeleteIndex(node_, kCatalogue, std::string(kCoupleIndex));
    } catch (const qvdb::TableError& e) {
        // An earlier reason stays the one reported.
        if (error_.empty())
            error_ = e.what();
    }
}

} // namespace qvimpex
