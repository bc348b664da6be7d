// The reflector builder's data module: a field for every receiver with rays of the wave and
// for every source not sitting on such a receiver; one equation per observed ray.
#pragma once

#include "workers/fpsbuilder/fps_data_module.h"

class TLDM : public TDM0
{
  public:
    bool BuildPointTable() override;
    bool ReceiverHasRays(int wave, int receiver) override;
    int FindReceiverAt(float z, float x) override;
    bool IsForwardPair(const std::pair<std::int32_t, std::int32_t>& ray, bool firstPass) override;
    bool NextSource(std::int32_t& fieldId, float& x, int& count) override;
    bool NextReceiver(std::int32_t& receiver, float& x, int& count, float& time) override;
};
