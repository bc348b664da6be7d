// The main window of the eikonal exporter: the recorded travel-time field of the player's
// wave and source, the incident and the secondary leg each in a file of its own.
#pragma once

#include "impex/exporters/xbs_main.h"
#include "impex/exporters/xcadro/eikonal_export.h"

#include <string>

class QCheckBox;

class TXcadroMainWin : public TXbsMainWin
{
    Q_OBJECT
  public:
    explicit TXcadroMainWin(const TCXbsStart& start, QWidget* parent = nullptr);

    QCheckBox* p_cbnI = nullptr;
    QCheckBox* p_cbnS = nullptr;

    int Wave() const { return wave_; }
    int Source() const { return source_; }

  protected:
    void FillDataList() override;
    void CloseData() override;
    int PrepareData() override;
    std::string GetFileFilter() override;
    std::string MakeFileName(const std::string& name) override;
    bool ExportData() override;
    void DumpTexts(std::string& out) const override;

  private:
    bool ExportLeg(xcadro::TCLeg leg);

    std::vector<long long> arguments_;
    int wave_ = 0;
    int source_ = 0;
    xcadro::TCEikonalData data_;
};
