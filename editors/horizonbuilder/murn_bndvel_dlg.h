// TBndVelDlg: the boundary velocities along a refractor's horizon as a list of (X, Vb) beside a
// graph of Vb over X. The user smooths them with a running median whose half-width only grows,
// reloads them, stores them back into the horizon table or writes them to a text file; a
// selected row marks its point on the graph and, through a channel-2 record, on the main window.
#pragma once

#include "display/plot/curve_plotter.h"
#include "editors/horizonbuilder/horizon_curve.h"
#include "outside/pointerhints/ptrhints.h"
#include "platform/os/transport.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QToolButton;
class QTreeWidget;
class TCQV2Project;
class TMemImage;
class TMSpinEdit;
class TMurnData;

namespace qvui
{
struct HintRequest;
}

// The decimals of the project's 'V' format, and a velocity scaled to an integer with them (the
// first number of the channel-2 record) and back.
int VelocityDecimals(const TCQV2Project& project);
std::uint32_t ScaleVelocity(double v, int decimals);
float UnscaleVelocity(std::uint32_t scaled, int decimals);
// The text file of a curve: "X", "V" and then one line of the two values, each padded on the
// left to 12 characters, every line ending with CR LF.
std::string BndVelText(const TCQV2Curve& curve, const TCQV2Project& project);

class TBndVelDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kTagGraph = 901;
    static constexpr int kTagSpin = 902;
    static constexpr int kMaxParameter = 10;
    static constexpr std::uint32_t kHintColor = 14342874;

    TBndVelDlg(TMurnData& data, const TCQV2Project& project, QWidget* parent = nullptr);

    QToolButton* p_bnSmoo = nullptr;
    QToolButton* p_bnLoad = nullptr;
    QToolButton* p_bnSave = nullptr;
    QToolButton* p_bnAsci = nullptr;
    QTreeWidget* p_lvVelB = nullptr;
    TMSpinEdit* p_sedPrm = nullptr;
    QWidget* p_panGraph = nullptr;
    TMemImage* p_imgVB = nullptr;
    QLabel* p_labXmin = nullptr;
    QLabel* p_labXmax = nullptr;
    QLabel* p_labVmin = nullptr;
    QLabel* p_labVmax = nullptr;
    QToolButton* p_bnHelp = nullptr;

    // Loads the velocities and sets the graph up; false (after the box) when they cannot be read.
    bool Initialize(qvos::WindowHandle owner, float xFirst, float xSecond, int parameter);

    void p_lvVelBSelectItem(int row);
    void p_sedPrmChange();
    void p_bnSmooClick();
    void p_bnLoadClick();
    void p_bnSaveClick();
    void p_bnAsciClick();
    void p_imgVBMouseMove(int x, int y);
    // The hint of a control of the dialog: the graph's and the spin edit's own look.
    bool p_ApEventShowHint(QWidget* control, qvui::HintRequest& hint);
    void DrawGraph();

    const TCQV2Curve& Velocities() const { return curve_; }
    const BCFRect& GraphRect() const { return graph_; }
    bool Changed() const { return changed_; }
    int Parameter() const { return parameter_; }
    bool Exhausted() const { return exhausted_; }
    TCPtrHint& PointerHint() { return ptrHint_; }
    TCurvePlotter1& Plotter() { return plotter_; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void BuildComponents();
    void FillList();
    void UpdateControls();
    void RepeatSelection();
    bool NextCurve(TCurvePlotter1* plotter, TCBaseAttr1& attr);

    TMurnData& data_;
    const TCQV2Project& project_;
    qvos::WindowHandle owner_ = 0;
    TCQV2Curve curve_;
    TCurvePlotter1 plotter_;
    BCFRect graph_;
    bool changed_ = false;
    int parameter_ = 0;
    int initialParameter_ = 0;
    BCFPoint mouse_;
    TCPtrHint ptrHint_;
    bool exhausted_ = false;
    std::string saveFolder_;
};

// Opens the dialog for the owner over the horizon's velocities from xFirst to xSecond with the
// smoothing parameter: true when it ended with "Save and Exit" after a smoothing; the parameter
// then takes the dialog's.
bool DisplayBndVelDlg(QWidget* owner, qvos::WindowHandle ownerWnd, TMurnData& data,
                      const TCQV2Project& project, float xFirst, float xSecond,
                      std::int16_t& parameter);
