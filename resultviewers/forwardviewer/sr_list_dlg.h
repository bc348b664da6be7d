// TSRListDlg: the sources or receivers of the forward-problem result viewer with their IDs and
// positions. In sample mode it lists those met by the current ray set and points the main
// window at the selected one; in plan mode it lists the whole spread and sends single IDs or
// ID intervals to the sampling plan dialog's ID field.
#pragma once

#include "platform/os/transport.h"

#include <QDialog>

#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class TKelvoDM;

class TSRListDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 290;
    // The image index of a row, kept on its ID cell.
    static constexpr int kImageIndexRole = Qt::UserRole + 1;
    static constexpr int kSourceImage = 110;
    static constexpr int kReceiverImage = 111;
    // Codes of the records to the owner: a point on channel 0, an ID pair on channel 11.
    static constexpr std::uint16_t kPointCode = 501;

    explicit TSRListDlg(TKelvoDM& dm, QWidget* parent = nullptr);

    QTreeWidget* p_lvSR = nullptr;
    QWidget* p_panStart = nullptr;
    QLabel* p_labStart = nullptr;
    QMenu* p_pmPlan = nullptr;
    QAction* p_pmiPlan_Add = nullptr;
    QAction* p_pmiPlanl_Start = nullptr;
    QAction* p_pmiPlan_End = nullptr;

    // Owner window (receives the records), kind 'S' or 'R', plan mode; fills the list.
    void Setup(qvos::WindowHandle owner, char kind, bool plan);
    void FillFromSpread();
    void FillFromSample();
    // The selected row's ID, X and Z to the owner (code 501, channel 0).
    void NotifySelection();
    // The pending start and the ID as an interval, or (0, ID) without a start, to the owner on
    // channel 11; the start is cleared.
    void SendIdRange(std::int32_t id);
    void UpdateStartLabel();
    // The popup's items as they stand now; false when no row is selected (no popup).
    bool PreparePlanPopup();

    void p_pmiPlan_AddClick();
    void p_pmiPlan_StartClick();
    void p_pmiPlan_EndClick();

    std::int32_t PendingStart() const { return start_; }
    char Kind() const { return kind_; }
    bool PlanMode() const { return plan_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void AddRow(std::int32_t id, float x, float z);
    // The ID of the selected row, when one is selected.
    bool SelectedId(std::int32_t& id) const;

    TKelvoDM& dm_;
    qvos::WindowHandle owner_ = 0;
    char kind_ = 'S';
    bool plan_ = false;
    std::int32_t start_ = 0; // 0: no interval start pending
};

// Shows the list modally, centred on the owner; the records go to ownerHandle.
void ShowSRList(QWidget* owner, qvos::WindowHandle ownerHandle, TKelvoDM& dm, char kind, bool plan);
