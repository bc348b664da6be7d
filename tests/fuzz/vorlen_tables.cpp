// The Vorlen product's tables as the observation import reads them: the picks of a T-map
// ("lam.db") and the shot and station geometry ("shots.db", "stations.db"), holding whatever
// values such tables may hold (null, integers of any size, any real, text), imported into a
// node. An import that completes leaves positions that are numbers and times that are numbers
// not below zero; every other one ends with a message.
// Input: one byte of options (bit 0: one head wave instead of tomography, bits 1-2: the
// receiver step), then rows: a byte choosing the table, then per field a tag byte and its
// value (see Take).
#include "foundation/dbtables/table.h"
#include "impex/common/testing/vorlen_schemas.h"
#include "impex/common/vorlen_import.h"
#include "platform/os/text_file.h"
#include "tests/fuzz/fuzz_project.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using qvdb::Value;
using qvfuzz::Broken;

namespace
{

namespace fs = std::filesystem;
constexpr std::size_t kRowLimit = 64;

class Input
{
  public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    std::uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    template <class T> T Raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = Byte();
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

    // A field value: tag 0 null, 1 a small integer, 2 a 32-bit integer, 3 a 64-bit integer,
    // 4 a small real (quarters), 5 any 64-bit real, 6 a short text.
    Value Take()
    {
        switch (Byte() % 7) {
        case 0:
            return Value();
        case 1:
            return Value(std::int64_t{static_cast<std::int8_t>(Byte())});
        case 2:
            return Value(std::int64_t{Raw<std::int32_t>()});
        case 3:
            return Value(Raw<std::int64_t>());
        case 4:
            return Value(Raw<std::int16_t>() / 4.0);
        case 5:
            return Value(Raw<double>());
        default: {
            std::string text;
            for (int n = Byte() % 8; n > 0 && More(); --n)
                text += static_cast<char>(Byte());
            return Value(text);
        }
        }
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

struct Product {
    std::string geometry;
    std::string map;
};

const Product& MakeProduct(const qvfuzz::FuzzProject& p)
{
    static const Product product = [&] {
        Product out;
        const std::string root = qvfuzz::FreshDir("vorlen-product");
        out.geometry = root + "/Geometry";
        const std::string maps = root + "/Lines/Maps";
        out.map = maps + "/T1";
        fs::create_directories(out.geometry);
        fs::create_directories(out.map);
        std::string error;
        if (!qvos::WriteTextFile(maps + "/waves.atr",
                                 "0,255,1,3,1,1,0,0\r\n10,4351,1,3,1,1,0,0\r\n"
                                 "12,8447,1,3,1,1,0,0\r\n0\r\n0\r\n5\r\n",
                                 &error))
            Broken("cannot write the wave attributes: " + error);
        if (!qvos::WriteTextFile(out.map + "/12.txs", "12\r\n1,2,0.5\r\n", &error))
            Broken("cannot write the TX-curve set: " + error);
        TCQV2Project project;
        if (!project.Load(p.project))
            Broken("the project does not load");
        project.SetVorlen(true);
        project.VorlenIMap = maps;
        if (!project.Save(&error))
            Broken("the project cannot be saved: " + error);
        return out;
    }();
    return product;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qvfuzz::FuzzProject& p = qvfuzz::ProjectOfKind("vorlen", pkFATomography, {0, 10, 12});
    const Product& product = MakeProduct(p);
    Input in(data, size);
    const std::uint8_t options = in.Byte();

    const std::string folders[3] = {product.map, product.geometry, product.geometry};
    static const qvdb::TableSchema schemas[3] = {vorlentest::PickTableSchema(),
                                                 vorlentest::ShotTableSchema(),
                                                 vorlentest::StationTableSchema()};
    std::vector<std::vector<Value>> rows[3];
    std::size_t total = 0;
    while (in.More() && total++ < 3 * kRowLimit) {
        const int table = in.Byte() % 3;
        std::vector<Value> row;
        for (std::size_t f = 0; f < schemas[table].fields.size(); ++f)
            row.push_back(in.Take());
        rows[table].push_back(std::move(row));
    }
    for (int t = 0; t < 3; ++t) {
        std::error_code ec;
        fs::remove(folders[t] + "/" + schemas[t].name, ec);
        qvdb::CreateTableFile(folders[t], schemas[t]);
        qvdb::Table table(folders[t], schemas[t].name);
        table.Open();
        for (const std::vector<Value>& row : rows[t]) {
            try {
                table.AppendRecord(row);
            } catch (const qvdb::TableError&) {
                // A repeated key, or a value the table layer refuses to write: the product's
                // tables would not hold it either.
            }
        }
        table.Close();
    }

    qvimpex::VorlenImport imp(p.obsNode);
    if (const std::string error = imp.Start(); !error.empty())
        Broken("the import does not start: " + error);
    if (const auto waves = imp.MapWaves("T1")) {
        qvimpex::VorlenImport::Request request;
        request.map = "T1";
        request.tomography = (options & 1) == 0;
        request.waves = request.tomography ? *waves : std::vector<int>{waves->front()};
        const float steps[4] = {0.0f, 5.0f, 0.5f, 100.0f};
        request.step = steps[(options >> 1) & 3];
        if (imp.Import(request).ok)
            qvfuzz::CheckObservationTables(p.obsNode, true);
    }
    std::string error;
    imp.Close(&error);
    if (!error.empty())
        Broken("the import does not close: " + error);
    return 0;
}
