// What the tests of the Vorlen import share: the product's folders and tables as the importer
// reads them ("waves.atr", the T-maps with their "lam.db", and "Geometry" with "shots.db" and
// "stations.db" two levels above the map folder), made with the suite's table layer, and a
// project of the kind that takes its observations from the product.
#pragma once

#include "foundation/dbtables/table.h"
#include "impex/common/testing/vorlen_schemas.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorlentest
{

struct Pick {
    int shot = 0;
    int station = 0;
    double x = 0.0;
    double z = 0.0;
    double t = 0.0;
    int wave = 0;
};

struct Place {
    int id = 0;
    double x = 0.0;
    double z = 0.0;
};

inline void WriteTable(const std::string& folder, const qvdb::TableSchema& schema,
                       const std::vector<std::vector<qvdb::Value>>& rows)
{
    std::filesystem::create_directories(folder);
    qvdb::CreateTableFile(folder, schema);
    qvdb::Table t(folder, schema.name);
    t.Open();
    for (const auto& r : rows)
        t.AppendRecord(r);
    t.Close();
}

// The product's folders under root: "<root>/Geometry" and the map folder
// "<root>/Lines/Maps" with its wave attribute file for the waves.
class Product
{
  public:
    Product(const std::string& root, const std::vector<int>& waves)
        : root_(root), maps_(root + "/Lines/Maps")
    {
        std::filesystem::create_directories(maps_);
        std::string atr;
        int colour = 255;
        for (const int w : waves)
            atr += std::to_string(w) + "," + std::to_string(colour += 4096) + ",1,3,1,1,0,0\r\n";
        atr += "0\r\n0\r\n5\r\n";
        qvtest::WriteFile(maps_ + "/waves.atr", atr);
    }

    const std::string& MapFolder() const { return maps_; }

    void AddMap(const std::string& name, const std::vector<Pick>& picks)
    {
        std::vector<std::vector<qvdb::Value>> rows;
        for (const Pick& p : picks)
            rows.push_back({qvdb::Value(std::int64_t{p.shot}), qvdb::Value(std::int64_t{p.station}),
                            qvdb::Value(p.x), qvdb::Value(p.z), qvdb::Value(p.t),
                            qvdb::Value(std::int64_t{p.wave})});
        AddMapRows(name, rows);
    }

    // The map's picks as the product may hold them: FFid, FNp, FX, FZ, FT, FW of any kind.
    void AddMapRows(const std::string& name, const std::vector<std::vector<qvdb::Value>>& rows)
    {
        std::filesystem::remove(maps_ + "/" + name + "/lam.db");
        WriteTable(maps_ + "/" + name, PickTableSchema(), rows);
    }

    void SetGeometry(const std::vector<Place>& shots, const std::vector<Place>& stations)
    {
        const auto rows = [](const std::vector<Place>& places) {
            std::vector<std::vector<qvdb::Value>> out;
            for (const Place& p : places)
                out.push_back(
                    {qvdb::Value(std::int64_t{p.id}), qvdb::Value(p.x), qvdb::Value(p.z)});
            return out;
        };
        SetGeometryRows(rows(shots), rows(stations));
    }

    // Shots (FFid, FXs, FZs) and stations (FNp, FXp, FZp), nulls included.
    void SetGeometryRows(const std::vector<std::vector<qvdb::Value>>& shots,
                         const std::vector<std::vector<qvdb::Value>>& stations)
    {
        const std::string geo = root_ + "/Geometry";
        std::filesystem::remove(geo + "/shots.db");
        std::filesystem::remove(geo + "/stations.db");
        WriteTable(geo, ShotTableSchema(), shots);
        WriteTable(geo, StationTableSchema(), stations);
    }

  private:
    std::string root_;
    std::string maps_;
};

// Marks the project as one whose observations come from the product, with its map folder and
// scale factors.
inline void MakeVorlenProject(const std::string& projectFolder, const std::string& mapFolder,
                              float scaleX = 1.0f, float scaleZ = 1.0f)
{
    TCQV2Project p;
    ASSERT_TRUE(p.Load(projectFolder));
    p.SetVorlen(true);
    p.VorlenIMap = mapFolder;
    p.Scale.x = scaleX;
    p.Scale.y = scaleZ;
    std::string error;
    ASSERT_TRUE(p.Save(&error)) << error;
}

} // namespace vorlentest
