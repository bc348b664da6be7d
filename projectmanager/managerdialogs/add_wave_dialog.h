// TAddWaveDlg ("New Secondary Wave"): the type and horizon of a new secondary wave; its
// identifier is horizon x 10 + type, and one already in the list cannot be accepted.
#pragma once

#include "model/project/curve_attr.h"
#include "projectmanager/managerdialogs/hovaux_export.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TMSpinEdit;

class HOVAUX_API TAddWaveDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr unsigned kHelpContext = 18503;

    // rows: the wave list the new identifier must not repeat (kept by reference).
    TAddWaveDlg(QWidget* parent, const TCurveAttrVect& rows);

    QComboBox* p_cbTypes;
    TMSpinEdit* p_sedHrzn;
    QLabel* p_labID;
    QLabel* p_labMes;
    QPushButton* p_bnOk;

    int WaveID() const;

    void done(int r) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void WaveChanged();
    // Beeps and says so when the identifier is taken; true when it is free.
    bool CheckFree();

    const TCurveAttrVect& rows_;
    bool warned_ = false;
};

// Runs the dialog centred on the owner; on OK the new identifier goes to newId.
HOVAUX_API bool AskNewWaveID(QWidget* owner, int& newId, const TCurveAttrVect& rows);
