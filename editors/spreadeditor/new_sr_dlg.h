// TNewSRDlg: one new source or receiver at a clicked cell: the next free identifier and the
// cell's vertex are proposed; the user types the identifier and the coordinates or nudges the
// point with the arrows. A new position is first shown on the main window by its marker; OK
// without a change checks identifier and neighbourhood and accepts.
#pragma once

#include "outside/geometry/geometry.h"
#include "platform/os/transport.h"

#include <QDialog>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

class BCQuasiGrid;
class QToolButton;
class TPilkDM;
class TSEdit;

namespace qvui
{
class WindowPort;
}

class TNewSRDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 26002;
    // A coordinate whose edit is empty.
    static constexpr float kUndefined = FLT_MAX;

    TNewSRDlg(TPilkDM& dm, const BCQuasiGrid& grid, QWidget* parent = nullptr);
    ~TNewSRDlg() override;

    // Places the dialog beside the click, proposes the point and shows it modally; accepted:
    // the point is added to the current table (a database failure raises qvdb::TableError).
    static bool Run(TPilkDM& dm, QWidget* owner, qvos::WindowHandle mainWnd,
                    const BCFPoint& proposed, QPoint screen, const BCQuasiGrid& grid);

    TSEdit* p_edID = nullptr;
    TSEdit* p_edX = nullptr;
    TSEdit* p_edZ = nullptr;
    QToolButton* p_bnUp = nullptr;
    QToolButton* p_bnRt = nullptr;
    QToolButton* p_bnLt = nullptr;
    QToolButton* p_bnDn = nullptr;
    QToolButton* p_bnOk = nullptr;

    // Remembers the main window, proposes the next identifier and the point, and shows it.
    void Prepare(qvos::WindowHandle mainWnd, const BCFPoint& proposed);
    // Where the dialog stands for a click at the screen point.
    QPoint PlaceFor(QPoint screen) const;
    void p_bnOkClick();
    // dx, dz: -1, 0 or 1 steps.
    void ArrowClick(int dx, int dz);

    std::int64_t Id() const { return id_; }
    const BCFPoint& Point() const { return point_; }
    bool PositionChanged() const { return changed_; }
    qvos::WindowHandle Handle() const;

  private:
    void EditChanged(bool coordinate);
    void SendPoint();
    bool Validate();
    // An error box above the dialog, or below it when there is no room above.
    void Message(int textId);
    void ShowError(const std::string& text);

    TPilkDM& dm_;
    const BCQuasiGrid& grid_;
    std::unique_ptr<qvui::WindowPort> port_;
    qvos::WindowHandle mainWnd_ = 0;
    std::int64_t id_ = 1;
    BCFPoint point_{kUndefined, kUndefined, 0.0f};
    bool changed_ = false;
    bool error_ = false;
    bool preparing_ = true;
};
