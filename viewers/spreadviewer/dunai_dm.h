// TDunaiDM: the data module of the spread viewer and of the windows built on it: the viewer base's
// data module (command pictures, the window's model and project) with the node's spread tables.
#pragma once

#include "viewers/framework/mav_dm.h"
#include "viewers/spreadviewer/spread_data.h"

class TDunaiDM : public TMavDM, public TDunaiData
{
  public:
    // Pictures of the spread commands and of the list rows; indices 12 to 55 stay free (blank)
    // for the pictures of derived programs, which replace them.
    enum TDunaiImage : int {
        imgSRSources = 56,
        imgSRReceivers = 57,
        imgSRList = 58,
        imgSRDraw = 59,
        imgSource = 60,
        imgSourceMarked = 61,
        imgReceiver = 62,
        imgDunaiCount
    };

    TDunaiDM();
};
