// The upper bound curve z = Ho(x) of the feasible-point-set builders: the half-space at or
// below it is where the user expects the horizon. Kept in the node folder as "\haub.bin".
#pragma once

#include "outside/geometry/geometry.h"

#include <string>
#include <vector>

class BCQuasiGrid;

// A polyline of 2 to kMaxPoints points in increasing x.
class TCUpperCurve
{
  public:
    static constexpr int kMaxPoints = 10;

    std::vector<TCFCrvPoint> Points;
    // Smallest allowed x distance between neighbouring points.
    float Tolerance = 0.0f;

    int Count() const { return static_cast<int>(Points.size()); }

    // Ho(x): the end point's z outside the curve, linear between its points.
    float GetZ(float x) const;
    // Index of the new point; -1 when it does not lie strictly between two points at least the
    // tolerance away from both, -2 when the curve has fewer than 2 or more than 10 points.
    int Insert(float x, float z);
    // Moves the point at index as Insert places a new one; on failure the old point is put
    // back and -1 returned; -2 with fewer than 2 points.
    int Replace(int index, float x, float z);
    void Delete(int index);
    // The larger of 5 % of the first step and the smallest value the X format shows plus 1e-5.
    void SetTolerance(const std::string& xFormat);

    // Two points on the model's top at its left and right edges.
    void MakeDefault(const BCQuasiGrid& grid);

    // False (and the curve emptied) when the file is missing, is not a whole number of points
    // of at least two, or holds points out of increasing x or that are not numbers. A pipe or a
    // device in the node file's place is not read: false, with the refusal in *refusal.
    bool LoadFromFile(const std::string& path, std::string* refusal = nullptr);
    // Fewer than 2 points delete the file; otherwise it is replaced whole or not at all. On
    // failure the reason goes to *error when given.
    bool SaveToFile(const std::string& path, std::string* error = nullptr) const;

    // Same points (x and z).
    bool SamePoints(const TCUpperCurve& other) const;
};

class TCQV2Project;

// The builders' start-up: the model of the project's model folder into `model` (false when it
// cannot be loaded, the reason in *error), the curve from the node folder's file or, when that
// is missing or malformed, the default curve, and its tolerance from the project's X format. The
// refusal of a curve file that is no plain file goes to *refusal (the default curve is used).
bool LoadModelAndCurve(const TCQV2Project& project, BCQuasiGrid& model, TCUpperCurve& curve,
                       std::string* error = nullptr, std::string* refusal = nullptr);
// The curve file of a node folder.
std::string CurveFile(const std::string& nodeFolder);
