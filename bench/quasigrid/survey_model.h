// The survey-sized model both quasi-grid benchmarks build: a 20 km x 6 km section with
// velocities growing from 1500-1800 m/s at the top to 5000-5500 m/s at the bottom.
#pragma once

#include "model/quasigrid/quasigrid.h"

inline TIniModel SurveyModel(int nx, int nz)
{
    TIniModel m;
    m.domain = BCFRect(0.0f, 0.0f, 20000.0f, -6000.0f);
    m.Nx = nx;
    m.Nz = nz;
    m.vTopLeft = 1500.0f;
    m.vTopRight = 1800.0f;
    m.vBottomLeft = 5000.0f;
    m.vBottomRight = 5500.0f;
    m.useApexVels = true;
    return m;
}
