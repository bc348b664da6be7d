// The spread tables of an observation node as the spread viewer and the windows built on it read
// them: "src.db" and "rcv.db" opened read-only, the current mode ('S' sources, 'R' receivers)
// with its table, walks over the points of either kind, the search of a point by its identifier
// and the test for a ray catalogue on the node. Qt-free: the viewer's data module adds it to the
// base data module, and tests drive it without windows.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"

#include <cfloat>
#include <cstdint>
#include <string>

class TDunaiData
{
  public:
    // A point with this x asks a walk for its first point.
    static constexpr float kFirstPoint = FLT_MAX;

    TDunaiData();
    virtual ~TDunaiData();
    TDunaiData(const TDunaiData&) = delete;
    TDunaiData& operator=(const TDunaiData&) = delete;

    // "src.db" and "rcv.db", read-only.
    qvdb::Table p_tabSrc;
    qvdb::Table p_tabRcv;

    // Opens both tables on the node folder and sets the source mode: 0, or the text id 250
    // (sources) or 251 (receivers) with the table layer's reason in OpenReason(), also for a
    // table without the fields "FN", "FX" and "FZ".
    int OpenTables(const std::string& nodeFolder);
    void CloseTables();
    const std::string& OpenReason() const { return openReason_; }

    // 'S' or 'R'; any other character counts as 'S'. The current table follows the mode.
    void SetMode(char mode);
    char GetMode() const { return CurMode; }
    qvdb::Table& CurrentTable() { return *CurTable; }

    // The position of the point with that identifier in the current table.
    bool FindPoint(std::int32_t id, BCFPoint& point);
    // The next point of the sources ('S') or the receivers (any other kind): the first one when
    // point.x is kFirstPoint. False at the end, or when the table cannot be read (the reason
    // in ReadReason()).
    bool NextPoint(char kind, BCFPoint& point, std::int32_t* id = nullptr);
    bool NextPointOfMode(BCFPoint& point, std::int32_t* id = nullptr);
    const std::string& ReadReason() const { return readReason_; }

    // The node holds a ray catalogue "raytime.db" with records.
    bool HasRayCatalog() const;

    // Record counts of the tables (0 for a table that is not open or cannot be read).
    std::int64_t SourceCount() { return Count(p_tabSrc); }
    std::int64_t ReceiverCount() { return Count(p_tabRcv); }
    std::int64_t CurrentCount() { return Count(*CurTable); }

  protected:
    // The table of the current mode and the mode.
    qvdb::Table* CurTable = &p_tabSrc;
    char CurMode = 'S';

  private:
    std::int64_t Count(qvdb::Table& table);
    BCFPoint PointOf(qvdb::Table& table);

    std::string openReason_;
    std::string readReason_;
};

namespace dunai
{

// The marker of a spread point: the set's own marker, coloured with the selection colour when
// the point is of the current mode (kind equals mode) and lies inside a highlight rectangle
// that is not empty.
struct TSpreadPaint {
    char kind = 'S';
    char mode = 'S';
    BCFRect highlight;
    std::int32_t selColor = 255;
};
bool IsHighlighted(const TSpreadPaint& paint, const BCFPoint& point);

} // namespace dunai
