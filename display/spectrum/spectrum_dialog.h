// The spectrum editor: a small modal dialog listing the base points of a spectrum as colour
// swatches with their values, where the user changes colours, edits interior values and
// inserts and deletes base points. It works on a copy, written back only on OK.
#pragma once

#include "display/spectrum/halvik100_export.h"
#include "display/spectrum/spectrum.h"

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;
class TSpectrumListModel;

// Runs the editor centred on owner; true, and the spectrum replaced by the edited copy, when
// the user pressed OK. With editValues false only colours can change (and points be inserted
// or deleted). A helpContext of 0 leaves the dialog without help.
HALVIK100_API bool DisplaySpectrum(QWidget* owner, TCSpectrum* spectrum, bool editValues,
                                   int helpContext);

class HALVIK100_API TMSpectDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TMSpectDlg(QWidget* parent = nullptr);
    ~TMSpectDlg() override;

    QLabel* mp_panCap;
    QTreeView* mp_lvSpect;
    QMenu* mp_pmMain;
    QAction* mp_pmiMain_Edit;
    QAction* mp_pmiMain_Color;
    QAction* mp_pmiMain_Ins;
    QAction* mp_pmiMain_Del;
    QAction* mp_pmiMain_Help;
    QPushButton* mp_bnOk;

    // Takes a working copy of the spectrum and fills the list.
    void Init(const TCSpectrum& spectrum, bool editValues, int helpContext);
    const TCSpectrum& Spectrum() const;
    bool ValuesEditable() const { return editValues_; }
    // Index of the selected base point, -1 when none.
    int Selected() const;
    void Select(int i);

    // The user's actions; each beeps where it is not allowed.
    void ChangeColor();
    void EditValue();
    void InsertPoint();
    void DeletePoint();
    void ShowHelp();
    // Ends in-place editing of base point i with the typed text.
    void ValueEdited(int i, const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    // The working copy, which the list's model holds.
    TCSpectrum& Spect();
    void UpdateMenu();
    void ShowMenu(const QPoint& at);

    bool editValues_ = false;
    int helpContext_ = 0;
    TSpectrumListModel* model_;
};
