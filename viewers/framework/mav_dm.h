// The data module of every program built on the viewer base window: the images of its menus
// and tool bar, and the model and project of its window. Derived programs derive their data
// module from it and keep their tables there.
#pragma once

#include "outside/controls/image_list.h"

class BCEQuasiGrid;
class TCQV2Project;

class TMavDM
{
  public:
    // The pictures of the base window's commands, at the indices below. Needs the application.
    TMavDM();
    virtual ~TMavDM();
    TMavDM(const TMavDM&) = delete;
    TMavDM& operator=(const TMavDM&) = delete;

    // Image indices of the base window's commands.
    enum TImage : int {
        imgSave = 0,
        imgOpen,
        imgExportImage,
        imgExportText,
        imgExit,
        imgUnzoomStep,
        imgUnzoom,
        imgHints,
        imgGrid,
        imgHelpContents,
        imgHelpTopic,
        imgAbout,
        imgCount
    };

    TImageList p_imlMain;
    // The window's model and project; the window sets both when it is made.
    BCEQuasiGrid* Model = nullptr;
    TCQV2Project* Project = nullptr;
};
