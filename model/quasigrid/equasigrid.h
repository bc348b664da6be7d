// The editable quasi-grid: the velocity model together with the operations of the model
// editor and the viewers that change it. Every operation works on the selected subgrid.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/quasigrid/quasigrid.h"

class BRELK2_API BCEQuasiGrid : public BCQuasiGrid
{
  public:
    BCEQuasiGrid() = default;
    BCEQuasiGrid(const BCEQuasiGrid&) = default;
    BCEQuasiGrid& operator=(const BCEQuasiGrid&) = default;

    // Lines, rows and columns.
    int InsertVLines(int n, float m, float minSpacing);
    int InsertHLines(int n, float m, float minSpacing);
    int DeleteSelectedLines();
    void DeleteVLines();
    void DeleteHLines();
    int DoubleColumns(float minSpacing);
    bool InsertVLine(int i);
    void HalveColumns();
    int DoubleRows(float minSpacing);
    bool HalveRows();
    void ReplaceHLine(int ih, const std::vector<float>& z);

    // Velocities and velocity columns.
    void SetVSelSubgrid(float v);
    void GetApexVels(float& ul, float& ur, float& ll, float& lr) const;
    bool ModVSelSubgrid(float amount, bool absolute, float lower, float upper);
    bool CellDnContinueV(BCFPoint& point);
    bool ContinueVelDownward();
    bool ContinueVelUpward();
    bool ContinueVelHorizontally(char direction);
    bool InterpolateVelBetweenCols();
    void InterpolateVelBetweenCols(const std::vector<int>& known);
    void SetColumnAsSelSubgrid(int c);
    void SetBetweenColumnsAsSelSubgrid(int a, int b);
    void GetColumn(int& left, float& x, float& xLeft, float& xRight, std::vector<float>& z,
                   std::vector<float>& v) const;
    bool SetColumn(float x, std::vector<float>& z, std::vector<float>& v);
    void ReplaceVelCol(int c, const std::vector<float>& z, const std::vector<float>& v);
    // Appends column c (1-based) to the velocity-column file; on a write failure the reason
    // goes to *error when given.
    bool ExportVelColToFile(const std::string& file, int c, const std::string& format,
                            std::string* error = nullptr);
    int ImportVelCol(const std::string& file, int c, int& line);
    int ImportVelColSet(const std::string& file, int& line);
    bool CheckVelocityIncrease(BCCellInfo& info, int column) const;

    // Moving h-lines and deforming the selection.
    bool CanMoveHLine(int ih, float dz, float minSpacing) const;
    void MoveHLine(int ih, float dz);
    bool CanMoveSelSubgrid(float dz, float minSpacing) const;
    void MoveSelSubgrid(float dz);
    bool CanDeformSubBotFixed(float dz, float minSpacing) const;
    void DeformSubBotFixed(float dz);
    bool CanDeformSubTopFixed(float dz, float minSpacing) const;
    void DeformSubTopFixed(float dz);
    void GetSelSGDragPoint(float& x, float& zMiddle, float& zUpper, float& zLower) const;
    int GetSelSubgridTop() const;

    // Re-meshing a strip along a new line.
    bool InitRemesh(bool top);
    void NullifyVelOutsideBand();
    void CancelRemesh();
    bool SetLineToReplace();
    bool MapForRemesh(const BCFPoint& point, int& vertical, int& line, bool& midpoint) const;
    bool CanAppendRemeshCurve(int line, bool midpoint) const;
    BCFPoint GetRemeshPoint(int vertical, int line, bool midpoint) const;
    bool CurveInsideRemeshBand(const float* curve) const;
    bool CurveMeetsResolution(const float* curve, float minSpacing) const;
    void DoRemesh(float* curve);
    void SetNewVelFlag(bool on) { newVel_ = on; }
    void SetRemeshVelocity(std::vector<float>* oldV, std::vector<float>* oldZ);

    // Fixed cells, loaded columns and cell queries.
    bool GetCellInfo(BCCellInfo& info, bool withFixed) const override;
    void GetDrawCell(const BCCell& cell, BCDrawCell& out) const override;
    int GetNumOfFixes() const;
    int FixSelectedSubgrid(bool fix, BCFRect* r);
    int FreeAllCells();
    bool GetFixCells(std::vector<TPoint>& out) const;
    void SetFixCells(const std::vector<TPoint>& cells);
    bool GetNextFix(int& index, float& v) const;
    bool LoadIniVelocity(const std::string& folder, std::vector<float>& out,
                         std::string* error = nullptr) const;
    bool LoadRayCoverage(const std::string& folder, std::vector<float>& out,
                         std::string* error = nullptr) const;
    void GetCellXRange(int column, float& xLeft, float& xRight) const;
    void GetCellZRange(const BCCellInfo& info, float& zLower, float& zUpper) const;
    bool CalcZ0(BCFPoint& point, float T, float& depth) const;

    int GetBandUpper() const { return bandA_; }
    int GetBandLower() const { return bandB_; }
    int GetLineToReplace() const { return lineL_; }

  protected:
    // A structural edit in terms of where every old vertical and node row goes: newV[i] is
    // the new index of old vertical i and newR[r] that of old storage row r, -1 when
    // removed. Kept nodes are copied; fillNew writes the inserted ones from the old arrays
    // (still in place while it runs). The arrays are allocated once and swapped in whole, so
    // a failed allocation leaves the grid as it was.
    using FillNew = std::function<void(NodeArrays& a)>;
    bool Restructure(std::vector<float>& newX, const std::vector<int>& newV, int newNz,
                     const std::vector<int>& newR, const FillNew& fillNew, bool keepSelection);
    BCSubgrid RemapSubgrid(const BCSubgrid& sg, const std::vector<int>& newV,
                           const std::vector<int>& newR, int oldNz, int newNz) const;
    void FillColumnFrom(int srcLeft, int dstFrom, int dstTo, float res);
    // True when the stretch of vertical c between rows from .. to, grown by dh and its
    // intervals scaled alike, keeps the minimum spacing in every interval.
    bool CanResize(int c, int from, int to, float dh, float minSpacing) const;
    // Rescales the nodes of vertical c strictly between a fixed row and a row that moves by
    // dz, keeping their relative positions.
    void Rescale(int c, int fixedRow, int movingRow, float dz);
    // The drags with one selection line fixed (the upper one when topFixed): the other line
    // moves by dz, and the nodes between it and the fixed line and between it and the grid's
    // end are rescaled.
    bool CanDeformSub(bool topFixed, float dz, float minSpacing) const;
    void DeformSub(bool topFixed, float dz);

  private:
    int bandA_ = -1;
    int bandB_ = -1;
    int lineL_ = -1;
    bool topMode_ = false;
    bool newVel_ = true;
};

// Linear interpolation of one value v in the profile (zs ascending, vs), tolerance t:
// 0 done, 1 outside or in a too-short interval, -1 bad profile.
int QGInterpolate(const std::vector<float>& zs, const std::vector<float>& vs, float v, float t,
                  float& out);
// Every query through QGInterpolate; at the first failure out is emptied and that code
// returned.
int QGInterpolateList(const std::vector<float>& zs, const std::vector<float>& vs,
                      const std::vector<float>& q, std::vector<float>& out, float t);
