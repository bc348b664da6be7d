// The dialog in which the user views or edits the upper bound curve z = Ho(x) of a builder:
// the curve's points in a list, and in edit mode a bottom panel to add, replace, delete and
// level points. It works on a copy; the accept step copies a changed curve back.
#pragma once

#include "model/quasigrid/quasigrid.h"
#include "workers/fpsbuilder/upper_curve.h"

#include <QDialog>

class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class TCQV2Project;
class TSEdit;

class TUpperBoundDlgR : public QDialog
{
    Q_OBJECT
  public:
    TUpperBoundDlgR(QWidget* owner, const TCQV2Project& project, TCUpperCurve& curve);

    // Edit mode loads the model (false when it cannot) for the inside tests; view mode hides
    // the bottom panel.
    bool SetUp(bool edit);
    // True when the copy differs from the builder's curve, which then takes it.
    bool AcceptChanges();

    QTreeWidget* p_lvCurve = nullptr;
    QWidget* p_panBot = nullptr;
    TSEdit* p_edX = nullptr;
    TSEdit* p_edZ = nullptr;
    QToolButton* p_bnAdd = nullptr;
    QToolButton* p_bnEdit = nullptr;
    QToolButton* p_bnDel = nullptr;
    QToolButton* p_bnConst = nullptr;
    QToolButton* p_bnHelp = nullptr;
    QPushButton* p_bnOk = nullptr;

    const TCUpperCurve& Copy() const { return copy_; }
    bool Pending() const { return pending_; }

    void p_bnAddClick() { AddOrReplace(false); }
    void p_bnEditClick() { AddOrReplace(true); }
    void p_bnDelClick();
    void p_bnConstClick();
    void p_bnHelpClick();

  private:
    void Refill(int select);
    int Selected() const;
    void ShowSelected();
    void UpdateButtons();
    void AddOrReplace(bool replace);
    void ErrorBox(const char* text);

    const TCQV2Project& project_;
    TCUpperCurve& curve_;
    TCUpperCurve copy_;
    BCQuasiGrid model_;
    bool pending_ = false;
};

// Set-up, the dialog shown modally, the accept step. Edit mode on a model that cannot load
// shows "Error reading model database." and answers false with the curve as it was.
bool RunUpperBoundDialog(QWidget* owner, const TCQV2Project& project, TCUpperCurve& curve,
                         bool edit);
