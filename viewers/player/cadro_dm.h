// TCadroDM: the player's data module, the viewer base's data module with the recorded
// wavefronts of the node (the table and its queries live in the Qt-free TCadroVideo).
#pragma once

#include "viewers/framework/mav_dm.h"
#include "viewers/player/cadro_video.h"

class TCadroDM : public TMavDM
{
  public:
    TCadroDM() = default;

    TCadroVideo Video;
};
