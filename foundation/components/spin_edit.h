// The spin edits: TCSpinEdit, an edit with an up/down button and integer limits, and
// TMSpinEdit, the option forms' spin edit that filters the typed characters, refuses
// pastes, puts back the text of the last key press when the field is emptied, and clamps.
#pragma once

#include <QAbstractSpinBox>

#include <string>

class TCSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
  public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Increment() const { return increment_; }
    bool EditorEnabled() const { return editorEnabled_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetIncrement(int v) { increment_ = v; }
    void SetEditorEnabled(bool on);

    // The text as a number; MinValue when it is none.
    int Value() const;
    // Limited to MinValue .. MaxValue unless the two are equal.
    void SetValue(int v);
    std::string Text() const;
    void SetText(const std::string& s);
    QLineEdit* Editor() const { return lineEdit(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  signals:
    // The form's change event: after every change of the text.
    void OnChange();

  protected:
    int CheckValue(int v) const;
    StepEnabled stepEnabled() const override;
    // Runs on every change of the text; emits OnChange.
    virtual void Change();

  private:
    int min_ = 0;
    int max_ = 0;
    int increment_ = 1;
    bool editorEnabled_ = true;
};

class TMSpinEdit : public TCSpinEdit
{
    Q_OBJECT
  public:
    explicit TMSpinEdit(QWidget* parent = nullptr);

    bool SpinValid(char c) const;

  protected:
    void Change() override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void HideCaret();
    QString savedText_;
    int savedCaretX_ = 0;
};
