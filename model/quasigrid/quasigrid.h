// The quasi-grid velocity model: Nx verticals at increasing x, each with Nz nodes at
// increasing elevation. Node index = vertical * Nz + storage row (row 0 the lowest node);
// a cell is addressed by its owner node, the node at its upper-left corner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/quasigrid/brelk2_export.h"
#include "model/quasigrid/horizons.h"
#include "outside/geometry/geometry.h"

struct BCPoint {
    int x = 0;
    int y = 0;
};

// A block of cells: the cell columns left .. right - 1, on each column the storage rows of
// the owner nodes low .. high given on the left vertical.
struct BCSubgrid {
    int left = 0;
    int right = 0;
    int low = 0;
    int high = 0;
    bool operator==(const BCSubgrid& o) const
    {
        return left == o.left && right == o.right && low == o.low && high == o.high;
    }
    bool operator!=(const BCSubgrid& o) const { return !(*this == o); }
};

struct BCCell {
    int col = 0;  // left vertical
    int node = 0; // owner node
};

struct BCCellInfo {
    float x = 0.0f;
    float z = 0.0f;
    int node = 0;
    int column = 0; // 1-based
    int row = 0;    // 1-based from the top
    float v = 0.0f;
    float extra = 0.0f;
};

struct BCDrawCell {
    BCFPoint tl, tr, br, bl;
    float v = 0.0f;
    int node = 0;
    bool selected = false;
    bool fixed = false;
};

enum SubGridKind : int { sgkWhole = 0, sgkSelected = 1, sgkZoom = 2 };

enum SubGridShape : int {
    sgsCell = 0,
    sgsColumn = 1,
    sgsRow = 2,
    sgsBlock = 3,
    sgsWhole = 4,
    sgsRows = 5,
    sgsColumns = 6
};

struct TIniModel {
    BCFRect domain; // top is the higher elevation
    int Nx = 0;
    int Nz = 0;
    float vTopLeft = 0.0f;
    float vTopRight = 0.0f;
    float vBottomLeft = 0.0f;
    float vBottomRight = 0.0f;
    bool useApexVels = false;
};

// Node flag bits.
constexpr std::uint8_t kNodeSelected = 1;
constexpr std::uint8_t kNodeFixed = 2;

// No grid may reach this many nodes: the model table cannot hold it.
constexpr long long kMaxGridNodes = 2500000;

class BRELK2_API BCQuasiGrid
{
  public:
    BCQuasiGrid();
    virtual ~BCQuasiGrid();
    BCQuasiGrid(const BCQuasiGrid&) = default;
    BCQuasiGrid& operator=(const BCQuasiGrid&) = default;

    bool Init(const TIniModel& m);

    virtual bool GetCellInfo(BCCellInfo& info, bool extra) const;
    virtual void GetDrawCell(const BCCell& cell, BCDrawCell& out) const;
    void CellInfoToDrawCell(const BCCellInfo& info, BCDrawCell& out) const;

    // Dimensions and index arithmetic.
    int GetNx() const { return static_cast<int>(XX.size()); }
    int GetNz() const { return Nz; }
    void GetGridDimensions(int& nx, int& nz) const;
    TPoint GetGridSize() const;
    int GetIZrel(int node) const { return node % Nz; }
    int GetIH(int node) const { return Nz - 1 - node % Nz; }
    TPoint GetColRow(int node) const;
    int GetAbsIndex(TPoint p) const { return p.x * Nz - p.y; }
    int MapCellAbsIndex(int i, bool toRowMajor) const;

    // Values.
    float GetXXValue(int vertical) const { return XX[vertical]; }
    std::vector<float>* GetVVPtr() { return &VV; }
    void CopyVelocity(const std::vector<float>* v);
    void CopyModelArrays(float* x, float* z, float* v) const;
    float GetZMax() const;
    float GetMinDistanceX() const;
    float GetMinDistanceZ() const;
    float GetVelMinRes() const;
    void GetVelocityBounds(float& vmin, float& vmax) const;
    bool FindNullVelocity() const;

    // A cell velocity that no solver can take. The cells are the owner nodes (the nodes that
    // FindNullVelocity checks); a velocity that is not a finite number or not above zero is
    // found first, in any cell, then one at or below the velocity resolution (GetVelMinRes).
    // With a greatest velocity given (the project's upper bound), the resolution is taken from
    // it when it is larger, so that a velocity refused in some cells is refused in all of them.
    struct VelocityFault {
        enum Kind { None, NotPositive, NotFinite, BelowResolution };
        Kind kind = None;
        int node = -1;     // the cell's owner node
        int greatest = -1; // for BelowResolution: the cell of the greatest velocity, -1 when
                           // the given greatest velocity set the resolution
    };
    VelocityFault FindVelocityFault(float greatest = 0.0f) const;
    // Where a cell is and what its velocity is, for a message: "vertical 2 and h-line 0
    // (upper-left node x = 100, z = -20), velocity -5" (indices from 0, h-line 0 the top).
    std::string DescribeCellVelocity(int node) const;

    // Velocity fills.
    void TrimVelocity();
    void SetApexVels(float topLeft, float topRight, float bottomLeft, float bottomRight);
    void CorrectUpperBound(float r);

    // Cells, points and lines.
    bool GetCell(float x, float z, BCCell& cell, SubGridKind kind) const;
    char BelongsToCell(float x, float z, BCCell cell) const;
    int InsideGrid(BCFPoint& p, bool snap) const;
    float GetTopZ(float x) const;
    float GetTopMinZ() const;
    BCFPoint GetHLineXZ(int h, float x) const;
    bool GetNodesLVert(const BCFRect& r, BCPoint& nodes) const;
    int GetHLineIndex(const BCFRect& r) const;
    float GetVertTime(float x, float z1, float z2) const;
    BCFPoint GetCellTopLeft(int node) const;
    BCFPoint GetCellTopLeft(int column, int row) const;
    bool GetVelColPoint(int column, int h, BCFPoint& p) const;

    // The model table: mask 1 geometry and velocity, 2 (with 1) velocity from the inverted
    // column, 4 fixed bits; saving: 1 full rewrite, 2 fixed flags. On failure the reason goes
    // to *error when given (see model_table.h), and *inUse, when given, tells whether the
    // table was held by another user (locked) rather than unreadable.
    bool LoadModelDb(const std::string& folder, bool backup, int mask, bool reserve,
                     std::string* error = nullptr, bool* inUse = nullptr);
    bool SaveModelDb(const std::string& folder, bool backup, int mask,
                     std::string* error = nullptr);

    // Horizons.
    int GetHors() const { return static_cast<int>(horizons_.size()); }
    HorVect& Horizons() { return horizons_; }
    const HorVect& Horizons() const { return horizons_; }
    // -1 when the list is missing, or not read because it is no plain file (the refusal in
    // *refusal when given); 0 when read; else the number of the first bad horizon (list emptied).
    int LoadHor(const std::string& file, std::string* refusal = nullptr);
    int CheckHrznsAtLoading() const;
    // False when the horizon list could not be written (HorVect::Save), the reason in *error.
    bool SaveHor(const std::string& file, std::string* error = nullptr) const;
    bool GetNextHorizon(bool& first, BCHor& h) const;
    void GetHorBounds(int n, BCFRect& r) const;

    // Zoom and selection.
    bool SetZoomSubgrid(const BCFRect& r);
    bool GetZoomSubgrid(const BCFRect& r, BCSubgrid& sg) const;
    bool GetSelSubgrid(BCFRect& r, BCSubgrid& sg) const;
    bool SetSelSubgrid(BCFRect& r);
    bool SetSelectedRows(BCFRect& r);
    bool SetSelectedColumns(BCFRect& r);
    bool SelectRBsubgrids(BCFRect& r, SubGridShape shape);
    void SetSelectedAll();
    void SetSelectedCell(BCCellInfo& c);
    void SetSelectedRow(BCCellInfo& c);
    void SetSelectedColumn(BCCellInfo& c);
    int SetSelectedLayer(const BCCellInfo& c);
    void SelectSubgrid(BCCellInfo& a, BCCellInfo& b);
    bool SelectCell(BCFPoint p);
    bool GotInSelection(const BCCellInfo& c) const;
    void UnselectCells();
    void MarkSelSubGridCells(const BCSubgrid sg);
    void GetClip(BCFRect& r, const BCSubgrid sg) const;

    SubGridShape GetSelShape() const;
    bool IsTopSelected() const;
    bool IsBotSelected() const;
    bool GetVRangeInSel(float& vmin, float& vmax) const;
    bool GetSelSubgridVertex(BCFPoint& p) const;
    bool GetSelSubgridColRow(TRect& r) const;

    // Drawing iterators; one walk of each kind at a time in a process.
    bool GetNextVertical(BCFPoint& p1, BCFPoint& p2) const;
    bool GetNextHLinePoint(int h, BCFPoint& p, SubGridKind kind) const;
    int GetNextHLinePoint(BCFPoint& p) const;
    bool GetNextCell(BCDrawCell& cell, SubGridKind kind) const;

    // Read access for callers and tests.
    const std::vector<float>& GetXX() const { return XX; }
    const std::vector<float>& GetZZ() const { return ZZ; }
    const std::vector<float>& GetVV() const { return VV; }
    const std::vector<std::uint8_t>& GetFlags() const { return flags_; }
    const BCFRect& GetDomainRect() const { return domain_; }
    const BCFRect& GetModelRect() const { return modelRect_; }
    const BCSubgrid& GetWholeSubgrid() const { return whole_; }
    const BCSubgrid& GetZoomSubgridValue() const { return zoom_; }
    const BCSubgrid& GetSelectedSubgrid() const { return selected_; }
    bool IsSelected() const { return selFlag_; }
    float GetXTolerance() const { return xTol_; }
    float GetZTolerance() const { return zTol_; }

  protected:
    // Node arrays built off to the side and swapped in whole, so that a rebuild allocates
    // once and a failed allocation leaves the grid as it was.
    struct NodeArrays {
        std::vector<float> z;
        std::vector<float> v;
        std::vector<std::uint8_t> f;
    };
    // Sizes the three arrays to n nodes; on running out of memory shows the error box and
    // returns false.
    static bool AllocNodeArrays(std::size_t n, NodeArrays& a);
    static bool AllocFloats(std::size_t n, std::vector<float>& out);
    void AdoptNodeArrays(NodeArrays& a);
    static void ShowErrorBox(const std::string& text);
    // Clears the selection, then selects and marks sg.
    void SelectBlock(const BCSubgrid& sg);
    // One column of the folder's model table into out; false (out empty) when it cannot be
    // read.
    static bool LoadModelColumn(const std::string& folder, int column, std::vector<float>& out,
                                std::string* error);

    const BCSubgrid& SubgridOf(int kind) const;
    bool ValidCell(const BCCell& c) const;
    // A block of whole cells of this grid: the operations that walk a subgrid test it first.
    bool ValidSubgrid(const BCSubgrid& sg) const;
    int CellSearch(float v, int lo, int hi) const; // interval search in XX
    int NodeSearch(float v, int lo, int hi) const; // interval search in ZZ
    float HLineZAt(int h, float x) const;
    int RectLeftSearch(const BCFRect& r) const;

    std::int32_t Nz = 0;
    BCFRect domain_;
    BCFRect modelRect_;
    float domainHeight_ = 0.0f;
    BCSubgrid whole_;
    BCSubgrid zoom_;
    BCSubgrid selected_;
    bool selFlag_ = false;
    HorVect horizons_;
    std::vector<float> XX;
    std::vector<float> ZZ;
    std::vector<float> VV;
    std::vector<std::uint8_t> flags_;
    float xTol_ = 0.0f;
    float zTol_ = 0.0f;
};

// Interval search of v in the increasing list L[lo..hi] (hi = 0: the last position):
// -2 bad range, -1 below L[lo], hi + 1 above L[hi], hi at L[hi], else i with
// L[i] <= v < L[i+1].
int QGIntervalSearch(const float* L, int size, float v, int lo, int hi);
