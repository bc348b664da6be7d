// TRudgeDM: the data module of the inversion result viewer. It holds no table of its own; it
// adds the pictures of the compare commands to the base's image list.
#pragma once

#include "viewers/framework/mav_dm.h"

class TRudgeDM : public TMavDM
{
  public:
    // Image indices of the compare commands, after the base's.
    enum TRudgeImage : int {
        imgCompareMap = imgCount,
        imgCancelMap,
        imgRayCrossed,
        imgRayFree,
        imgFixed,
        imgFree,
        imgDeselect,
    };

    TRudgeDM();
};
