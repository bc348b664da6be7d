// The main window of the ray exporter: velocities of ray-crossed cells, ray paths, coverage
// and an SRT file of the computed times with optional noise, from the whole catalogue or the
// result viewer's current sample.
#pragma once

#include "impex/exporters/xbs_main.h"

#include <string>

class QCheckBox;
class QLabel;
class QRadioButton;
class TSEdit;

class TXkelvoMainWin : public TXbsMainWin
{
    Q_OBJECT
  public:
    explicit TXkelvoMainWin(const TCXbsStart& start, QWidget* parent = nullptr);

    static constexpr const char* kRequiredField =
        "Required field is empty or null !  Enter appropriate value.";

    QLabel* p_labNoise = nullptr;
    QCheckBox* p_cbnNoise = nullptr;
    QRadioButton* p_rbnGuass = nullptr;
    QRadioButton* p_rbnUni = nullptr;
    TSEdit* p_edRms = nullptr;
    TSEdit* p_edBias = nullptr;

    // True when the third argument asked for the result viewer's sample.
    bool Sample() const { return sample_; }

    void p_cbnNoiseClick();
    void p_bnExpEnter();

  protected:
    void FillDataList() override;
    int PrepareData() override;
    void UpdateControls() override;
    void DataKindChanged() override;
    std::string GetFileFilter() override;
    std::string MakeFileName(const std::string& name) override;
    bool ExportData() override;
    void DumpTexts(std::string& out) const override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The first noise edit left empty while noise is on, or null.
    TSEdit* EmptyNoiseEdit() const;

    long long sampleArgument_ = 0;
    bool sample_ = false;
};
