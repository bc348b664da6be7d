// The dialog in which the user changes the conversion coefficient of a horizon.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TSEdit;

class TConvCoefDlg : public QDialog
{
    Q_OBJECT
  public:
    TConvCoefDlg(QWidget* owner, int horizon, float cc);

    QLabel* p_labID = nullptr;
    TSEdit* p_edCC = nullptr;
    QLabel* p_labForm = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnCancel = nullptr;

    // The edit's value; meaningful once OK was pressed.
    float Value() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void edCCChange();
};

// Shows the dialog modally; true on OK, and only then is cc replaced by the new value.
bool ChangeConvCoef(QWidget* owner, int horizon, float& cc);
