// The main window of the model exporter: the model of the node as VFT or DAT, its top and
// horizons as BLN or MG curves, every number in one format made from the project's formats.
#pragma once

#include "impex/exporters/xbs_main.h"

#include <string>

class QCheckBox;

class TXombeMainWin : public TXbsMainWin
{
    Q_OBJECT
  public:
    explicit TXombeMainWin(const TCXbsStart& start, QWidget* parent = nullptr);

    QCheckBox* p_cbnTop = nullptr;

    // The format of every number written (made by the start-up).
    const std::string& NumberFormat() const { return numberFormat_; }

  protected:
    void FillDataList() override;
    int PrepareData() override;
    void DataKindChanged() override;
    std::string GetFileFilter() override;
    std::string MakeFileName(const std::string& name) override;
    bool ExportData() override;
    void DumpTexts(std::string& out) const override;

  private:
    std::string numberFormat_;
};
