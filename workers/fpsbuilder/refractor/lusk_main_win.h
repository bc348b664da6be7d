// The refractor builder's main window: the reflector's frame with the bounds of the
// conjugate-point base and the refractor's stage threads.
#pragma once

#include "workers/fpsbuilder/vesk_main_win.h"

class TLuskMainWin : public TVeskMainWin
{
  public:
    TLuskMainWin(TCChildSession& session, TDM0& dm);

    TSEdit* p_edLMin = nullptr;
    TSEdit* p_edLMax = nullptr;

  protected:
    void SetModuleId() override { moduleId_ = 216; }
    void ShowParams() override;
    std::unique_ptr<TCStageThread> CreateStageThread(int stage) override;
    void UpdateControls() override;
    bool TypeParam(int field, const std::string& text) override;
    std::string Dump() const override;
    // Start taking the focus while the base bounds are not in order sends the user to them.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
