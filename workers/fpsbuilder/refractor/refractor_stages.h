// The refractor builder's stage threads where they differ from the reflector's: stage 2 walks
// couples and conjugate receivers, stage 3 marks in two passes over fps.db alone.
#pragma once

#include "workers/fpsbuilder/fps_stages.h"

class TCFpsThreadH final : public TCFpsThreadR
{
  public:
    using TCFpsThreadR::TCFpsThreadR;
    ~TCFpsThreadH() override { Stop(); }

  protected:
    int BuildPointSets() override;
};

class TCEnvThreadH final : public TCEnvThread
{
  public:
    using TCEnvThread::TCEnvThread;
    ~TCEnvThreadH() override { Stop(); }

  protected:
    std::uint8_t OpenBits() const override { return kTabFps; }
    int PassCount() const override { return 2; }
};
