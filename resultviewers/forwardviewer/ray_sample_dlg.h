// TRaySmplDlg: the dialog in which the user of the forward-problem result viewer builds a ray
// sampling plan (waves, source and receiver IDs and steps, a residual window, the subgrid
// condition and what to show), asks the data module for the sample or for all rays, and keeps
// the plan in the node settings. It also writes the plan's description for the statistics.
#pragma once

#include "foundation/base/string_list.h"
#include "outside/geometry/geometry.h"
#include "platform/os/transport.h"
#include "resultviewers/forwardviewer/node_settings.h"
#include "resultviewers/forwardviewer/sample_plan.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TKelvoDM;
class TSEdit;

namespace qvset
{
class IniFile;
}
namespace qvui
{
class WindowPort;
}

class TRaySmplDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 290;
    static constexpr char kEmptySample[] = "Sample is empty !";
    static constexpr char kSampleFailed[] =
        "Internal error during sampling\n (database or query open error).";

    // The data module runs the samples and gives the project and model; the dialog receives
    // the list's ID records through a window port of its own.
    TRaySmplDlg(TKelvoDM& dm, QWidget* owner);

    QLabel* Label7 = nullptr;
    QGroupBox* p_panW = nullptr;
    TSEdit* p_edW = nullptr;
    QComboBox* p_cbW = nullptr;
    QToolButton* p_bnW = nullptr;
    QGroupBox* p_panS = nullptr;
    TSEdit* p_edS = nullptr;
    TSEdit* p_edSJ = nullptr;
    TSEdit* p_edSK = nullptr;
    QToolButton* p_bnS = nullptr;
    QGroupBox* p_panR = nullptr;
    TSEdit* p_edR = nullptr;
    TSEdit* p_edRJ = nullptr;
    TSEdit* p_edRK = nullptr;
    QToolButton* p_bnR = nullptr;
    QGroupBox* p_panE = nullptr;
    QLabel* p_labE = nullptr;
    QLabel* p_labEL = nullptr;
    QLabel* p_labER = nullptr;
    TSEdit* p_edEL = nullptr;
    TSEdit* p_edER = nullptr;
    QGroupBox* p_panP = nullptr;
    QCheckBox* p_cbnPath = nullptr;
    QGroupBox* p_panShow = nullptr;
    QCheckBox* p_cbnRay = nullptr;
    QCheckBox* p_cbnSrc = nullptr;
    QCheckBox* p_cbnRcv = nullptr;
    QCheckBox* p_cbnTc = nullptr;
    QCheckBox* p_cbnTo = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnAll = nullptr;
    QPushButton* p_bnClearA = nullptr;
    QPushButton* p_bnHelp = nullptr;

    // ---- Called by the main window ----
    // The node's (wave, colour) pairs and whether a subgrid of the model is selected.
    void SetWaveList(const TWaveColors& waves, bool subgridSelected);
    void LoadSettings(const qvset::IniFile& ini);
    // Throws qvset::IniError when the file cannot be written.
    void SaveSettings(qvset::IniFile& ini) const;
    // The show boxes from a mask of TCQueryData show flags.
    void ApplyShowFlags(int mask);
    // The plan's description; the domain line goes after it while local statistics show.
    const BCStringList& Description() const { return description_; }
    void AddDomainLine(const BCFRect& domain);
    void RemoveLastLine();

    // ---- Steps of the dialog ----
    // The fields as they stand, and back.
    TPlanFields Fields() const;
    void SetFields(const TPlanFields& fields);
    std::int16_t ErrorMode() const { return errMode_; }
    // The first failing check shows its box and takes the focus back to its field.
    bool ValidateFields();
    void StoreToPlan(bool sample);
    // The data module's result; a box for an empty sample or a failure.
    int RunSample();
    void DescribeSamplingPlan();
    void UpdateErrorControls();
    // An ID or interval from the list dialog: appended to the field its button opened it for.
    void OnIdRangeMessage(std::int32_t a, std::int32_t b);
    qvos::WindowHandle Handle() const;

    // ---- Handlers ----
    void p_labEClick();
    void p_cbWCloseUp();
    void p_bnWClick();
    // "Sample" (sample) or "All Rays": the dialog closes only when the data module succeeded.
    void p_bnOkClick(bool sample);
    void p_bnClearAClick();
    // Opens the list of sources ('S') or receivers ('R') in plan mode.
    void p_bnSClick(char kind);
    void p_edSExit(TSEdit* field);
    void p_edWEnter();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void BuildControls();
    void SetErrorMode(std::int16_t mode);
    QWidget* FieldOf(TPlanField field) const;

    TKelvoDM& dm_;
    qvui::WindowPort* port_ = nullptr;
    std::int16_t errMode_ = 0;
    TWaveColors waves_;
    BCStringList description_;
    char listKind_ = 'S'; // the ID field the list dialog fills
};
