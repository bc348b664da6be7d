// The main window of the spread exporter: the source-receiver pairs of the node's ray
// catalogue as an SR0 file.
#pragma once

#include "foundation/dbtables/table.h"
#include "impex/exporters/xbs_main.h"

#include <string>

class TXjorraMainWin : public TXbsMainWin
{
    Q_OBJECT
  public:
    explicit TXjorraMainWin(const TCXbsStart& start, QWidget* parent = nullptr);

  protected:
    void FillDataList() override;
    void CloseData() override;
    int PrepareData() override;
    std::string GetFileFilter() override;
    std::string MakeFileName(const std::string& name) override;
    bool ExportData() override;

  private:
    qvdb::Table p_tabRay;
};
