// TMurnDM: the horizon builder's data module: the spread viewer's (command pictures, the
// window's model and project, the spread tables) with the node's feasible-point and horizon
// tables.
#pragma once

#include "editors/horizonbuilder/murn_data.h"
#include "viewers/spreadviewer/dunai_dm.h"

class TMurnDM : public TDunaiDM, public TMurnData
{
  public:
    // Pictures of the horizon commands, in the range the spread viewer leaves free, and of the
    // list rows (sources and receivers).
    enum TMurnImage : int {
        imgHrzFps = 40,
        imgHrzBuild = 41,
        imgHrzRefine = 42,
        imgHrzUndo = 43,
        imgHrzVbnd = 44,
        imgHrzVbShow = 45,
    };
    static constexpr int kImgListSource = 54;
    static constexpr int kImgListReceiver = 56;

    TMurnDM();

    // The feasible-point and horizon tables; the spread tables stay open for the drawing.
    void CloseTables() { TMurnData::CloseTables(); }
};
