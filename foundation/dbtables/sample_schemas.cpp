// Definitions of the tables the suite creates. Field order, types, primary keys (the leading
// fields) and secondary indexes are those the programs rely on.
#include "foundation/dbtables/sample_schemas.h"

namespace
{

using qvdb::FieldDef;
using qvdb::FieldType;
using qvdb::IndexDef;
using qvdb::SampleSchemaRegistrar;

FieldDef Int(const char* name)
{
    return {name, FieldType::LongInt, 0};
}
FieldDef Small(const char* name)
{
    return {name, FieldType::Short, 0};
}
FieldDef Num(const char* name)
{
    return {name, FieldType::Number, 0};
}
FieldDef Text(const char* name, int size)
{
    return {name, FieldType::Alpha, size};
}

// Model node: one record per grid node in storage order; columns are addressed by position.
// 0 record index, 1 x, 2 unused, 3 z, 4 velocity, 5 fixed flag, 6 unused, 7 ray coverage,
// 8 inverted velocity.
std::vector<FieldDef> ModelFields()
{
    return {Int("FN"),   Num("FX"), Num("FY"),  Num("FZ"), Num("FV"),
            Num("FFix"), Num("FU"), Num("FRc"), Num("FVi")};
}

const SampleSchemaRegistrar kModel({"model.db", ModelFields(), 1, {}});
const SampleSchemaRegistrar kModelBackup({"modelbk.db", ModelFields(), 1, {}});

// Processing tree of a project: one record per node, keyed by its four level numbers.
const SampleSchemaRegistrar
    kProcTree({"ptree.db", {Int("FM"), Int("FO"), Int("FF"), Int("FI"), Text("FCom", 255)}, 4, {}});

// Spread of an observation node. The importers look for an earlier point near a new one by
// its position, so the position has an index of its own.
std::vector<FieldDef> SpreadFields()
{
    return {Int("FN"), Num("FX"), Num("FZ"), Text("FM", 1)};
}
const IndexDef kSpreadXZ{"XZ", {"FX", "FZ"}, false, false};
const SampleSchemaRegistrar kSources({"src.db", SpreadFields(), 1, {kSpreadXZ}});
const SampleSchemaRegistrar kReceivers({"rcv.db", SpreadFields(), 1, {kSpreadXZ}});

// Ray catalogue of an observation node and, with the computed columns filled, the computed
// catalogue of a forward-problem node (keyed by the ray number FR there).
std::vector<FieldDef> RayTimeFields()
{
    return {Int("FR"),  Int("FNs"), Num("FXs"),  Num("FZs"), Int("FNr"), Num("FXr"),
            Num("FZr"), Num("FTo"), Small("FW"), Num("FTc"), Num("FEa"), Num("FEr")};
}
const IndexDef kWNsXr{"WNsXr", {"FW", "FNs", "FXr"}, false, false};
const SampleSchemaRegistrar kRayTime({"raytime.db", RayTimeFields(), 1, {kWNsXr}});
// The result viewer's current sample: the catalogue's layout in the order it was written.
const SampleSchemaRegistrar kRayTmp({"rtmp.db", RayTimeFields(), 0, {}});

// Import work table: the pairs of one wave and source in ascending receiver x.
const SampleSchemaRegistrar kRayTemp({"raytemp.db",
                                      {Small("FW"), Int("FNs"), Num("FXr"), Int("FR"), Int("FNr"),
                                       Num("FXs"), Num("FZs"), Num("FZr"), Num("FTo"),
                                       Text("FM", 1)},
                                      4,
                                      {}});

// Forward-problem node results.
const SampleSchemaRegistrar kRayPath({"raypath.db",
                                      {Int("FR"), Int("FN"), Num("FX"), Num("FZ"), Num("FTi"),
                                       Int("FAi"), Int("FCol"), Int("FRow")},
                                      2,
                                      {}});
const SampleSchemaRegistrar
    kVideo({"video.db",
            {Small("FW"), Int("FNs"), Text("FIS", 1), Int("FN"), Int("FAi"), Num("FT")},
            4,
            {{"WNsT", {"FW", "FNs", "FT"}, false, false}}});
const SampleSchemaRegistrar
    kConvPoint({"convpoint.db",
                {Int("FR"), Int("FW"), Num("FXs"), Num("FZs"), Num("FTs"), Int("FNr")},
                1,
                {}});
const SampleSchemaRegistrar
    kRayCoverage({"raycov.db", {Int("FAi"), Int("FRc"), Int("FRch"), Int("FRcv")}, 1, {}});

// Feasible-point-set builders.
const SampleSchemaRegistrar
    kDvc({"dvc.db", {Text("FD", 1), Int("FId"), Int("FE"), Num("FX"), Num("FZ")}, 2, {}});
const SampleSchemaRegistrar kEik({"eik.db", {Int("FNr"), Int("FN"), Num("FT")}, 2, {}});
const SampleSchemaRegistrar
    kFps({"fps.db",
          {Int("FN"), Num("FX"), Num("FZ"), Int("FNs"), Int("FNr"), Int("FNs1"), Int("FNr1"),
           Text("FKind", 1), Int("FHrz"), Int("FVrt"), Text("FRed", 1), Text("FXT1", 1)},
          1,
          // The reduction's per-ray queries.
          {{"NsNr", {"FNs", "FNr"}, false, false}, {"Ns1Nr1", {"FNs1", "FNr1"}, false, false}}});

// Horizon table ("hrzn<wave>.db" copies) and the reflector depth evaluator's result table.
const SampleSchemaRegistrar kHorizon({"hrzn.db",
                                      {Int("FN"), Num("FX"), Num("FZ"), Int("FNfps"), Int("FNs"),
                                       Int("FNr"), Text("FKind", 1), Int("FHrz"), Int("FVrt"),
                                       Text("FXT1", 1), Num("FTb"), Num("FVb")},
                                      1,
                                      {}});
const SampleSchemaRegistrar kQuibHorizon({"quib_hrzn.db",
                                          {Int("FR"), Int("FNs"), Num("FXs"), Num("FZs"),
                                           Int("FNr"), Num("FXr"), Num("FZr"), Num("FTo"),
                                           Num("FT0"), Num("FZ0")},
                                          1,
                                          {}});

// Velocity columns of the primary model builder.
const SampleSchemaRegistrar
    kVc({"vc.db", {Small("FC"), Small("FN"), Num("FZ"), Num("FV"), Num("FX")}, 2, {}});

// Work tables of the source-receiver-time adapter and viewer. The viewer's rays come grouped
// by source and wave, by receiver x; its index "LnNum" is added after loading. "WNsNr" keeps
// one record per ray even when two lines give the receiver different positions.
const SampleSchemaRegistrar kAdapterSrt({"ua_srt.db",
                                         {Int("FR"), Int("FNs"), Int("FNr"), Num("FXs"), Num("FZs"),
                                          Num("FXr"), Num("FZr"), Num("FT"), Int("FKx"), Int("FKz"),
                                          Int("FW")},
                                         1,
                                         {}});
const SampleSchemaRegistrar kViewerSrt({"uv_srt.db",
                                        {Int("FNs"), Int("FW"), Num("FXr"), Num("FZr"), Int("FNr"),
                                         Num("FXs"), Num("FZs"), Num("FT"), Int("FLn"), Int("FNum"),
                                         Int("FIs")},
                                        5,
                                        {{"WNsNr", {"FW", "FNs", "FNr"}, true, false}}});
const SampleSchemaRegistrar kViewerSrc({"uv_src.db",
                                        {Int("FN"), Num("FX"), Num("FZ"), Int("FIs")},
                                        1,
                                        {{"xz", {"FX", "FZ"}, false, false}}});

} // namespace
