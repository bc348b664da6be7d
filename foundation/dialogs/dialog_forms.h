// The forms behind the common dialogs.
#pragma once

#include "foundation/base/string_list.h"
#include "platform/ui/vcl_types.h"

#include <QDialog>
#include <QFrame>

#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;
class TMSpinEdit;

// The rows of the about text, each "caption^value", for the program file of that name.
BCStringList AboutRows(const std::string& programFileName);

// The text of the about box's link to the installed user guide (the help contents).
extern const char* const kAboutGuideText;

class TAboutDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    QFrame* p_panTop;
    QPushButton* p_bnClose;
    QTreeWidget* p_lvAbout;
    QLabel* p_labURL;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void FillRows();
};

// A shape whose brush colour is a TColor; a press on it asks for a new colour.
class TColorShape : public QFrame
{
    Q_OBJECT
  public:
    explicit TColorShape(QWidget* parent = nullptr);
    TColor BrushColor() const { return color_; }
    void SetBrushColor(TColor c);

  signals:
    void Pressed();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    TColor color_ = clWhite;
};

class TRBPropDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TRBPropDlg(QWidget* parent = nullptr);

    TColorShape* mp_shDrag;
    TColorShape* mp_shDraw;
    TMSpinEdit* mp_sedWidth;
    QPushButton* mp_bnOK;
    QPushButton* mp_bnCancel;

    static constexpr int kHelpContext = 20002;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void ChooseColor(TColorShape* shape);
};

class TScrollIncDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TScrollIncDlg(QWidget* parent = nullptr);

    TMSpinEdit* p_sedHorz;
    TMSpinEdit* p_sedVert;
    QPushButton* p_bnOK;
    QPushButton* p_bnCancel;

  protected:
    // For the result viewer's form, which lays the same fields out in three groups.
    TScrollIncDlg(QWidget* parent, bool kelvo);
    TMSpinEdit* NewField(int min, int max, int increment);
    TMSpinEdit* vertTx_ = nullptr; // the third field of the result viewer's form

  private:
    void Build(bool kelvo);
};

class TKelvoScrollIncDlg : public TScrollIncDlg
{
    Q_OBJECT
  public:
    explicit TKelvoScrollIncDlg(QWidget* parent = nullptr);

    TMSpinEdit* p_sedVertTx;
};
