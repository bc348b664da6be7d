// The parameter dialogs of the primary-model methods: TDefineModelDlg ("Primary Model
// Definition": rectangle, m h-lines and n verticals, corner velocities) and its two
// descendants for the MG wireframe (m fixed) and the velocity-column file (no velocities).
#pragma once

#include "model/quasigrid/quasigrid.h"
#include "projectmanager/managerdialogs/hovaux_export.h"
#include "projectmanager/managerdialogs/primary_model.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class TSEdit;

class HOVAUX_API TDefineModelDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TDefineModelDlg(QWidget* parent = nullptr);

    TSEdit* p_edXmin;
    TSEdit* p_edXmax;
    TSEdit* p_edZmin;
    TSEdit* p_edZmax;
    TSEdit* p_edVtl;
    TSEdit* p_edVtr;
    TSEdit* p_edVbr;
    TSEdit* p_edVbl;
    TSEdit* p_edM;
    TSEdit* p_edN;
    QPushButton* pbnOk;
    QLabel* p_labM;
    QLabel* p_labTitle;
    std::array<QLabel*, 4> p_labSteps{};

    // The model the dialog's values make; valid once it ended with OK.
    virtual void GetIniModel(TIniModel& model) const;

    // The checks OK makes; on a fault the error box is shown, the focus goes to the edit at
    // fault and false is returned.
    bool CheckParams();
    // OK: the checks, then the dialog closes with OK.
    void Accept();

  protected:
    virtual TModelDlgKind Kind() const { return TModelDlgKind::kCorner; }
    bool eventFilter(QObject* watched, QEvent* e) override;
    TSEdit* Edit(int param) const;
    TModelParamTexts Texts() const;
    void PaintVelocities(const QColor& color);

    TIniModel model_;
};

class HOVAUX_API TDefineMGModelDlg : public TDefineModelDlg
{
    Q_OBJECT
  public:
    explicit TDefineMGModelDlg(QWidget* parent = nullptr);

  protected:
    TModelDlgKind Kind() const override { return TModelDlgKind::kMG; }
};

class HOVAUX_API TDefineVCModelDlg : public TDefineModelDlg
{
    Q_OBJECT
  public:
    explicit TDefineVCModelDlg(QWidget* parent = nullptr);

  protected:
    TModelDlgKind Kind() const override { return TModelDlgKind::kVC; }
};
