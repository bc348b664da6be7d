// The data module of the forward-problem result viewer: the viewer base's data module (images,
// the window's model and project) with the viewer's tables and their operations.
#pragma once

#include "resultviewers/forwardviewer/kelvo_data.h"
#include "viewers/framework/mav_dm.h"

class TKelvoDM : public TMavDM, public TKelvoData
{
  public:
    // Image indices of the viewer's own tool-bar commands, after the base's.
    enum TKelvoImage : int {
        imgTXZoomOutStep = imgCount,
        imgTXZoomOut,
        imgTXPanel,
        imgRaySample,
        imgErrorStats,
        imgErrorDistr,
        imgComputeRC,
        imgViewRC,
        imgHideRC,
        imgRCHint,
        imgFixShow,
        imgFixList,
        imgKelvoCount
    };

    // Draws the pictures of the viewer's commands. Needs the application.
    TKelvoDM();
    // Binds the tables to the project and model the window set (TMavDM::Project, Model).
    bool OpenTables();
};
