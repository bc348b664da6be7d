// TSEdit: the validated single-line edit of the suite's forms. Its kind filters the typed
// characters and pastes; Escape puts back the text the field had when it got the focus.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/components/shift_state.h"

enum TEditKind { ekCmn, ekFileName, ekUInt, ekInt, ekUFloat, ekFloat };

class TSEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit TSEdit(QWidget* parent = nullptr);

    TEditKind EditKind = ekCmn;
    bool Escape = true;
    // The form's own key handlers: they run where the edit's inherited handling would,
    // and may consume the key (set it to 0) or change the character.
    std::function<void(int& key, TShiftState shift)> OnKeyDown;
    std::function<void(char& key)> OnKeyPress;

    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& s) { setText(QString::fromStdString(s)); }

    // The value readers raise qvbase::EConvertError on bad text.
    int GetAsInteger() const;
    unsigned GetAsUInt() const;
    std::int64_t GetAsInt64() const;
    float GetAsFloat() const;
    double GetAsDouble() const;
    bool NValid() const;
    bool NNZValid() const;
    bool IsEditEmpty() const { return text().isEmpty(); }
    // True when the text holds no digit other than 0 once blanks, one sign and the decimal
    // separator are left out (an empty field included).
    bool IsEditEmptyOrZero() const;
    bool CanPaste() const;

    // The text a typed character or a paste meets: a selection is replaced, so it is left
    // out, and what is typed goes where the selection began, else at the caret.
    struct TypedAt {
        std::string before; // the text left of what is typed
        std::string after;  // the text right of it
        int at = 0;         // where it goes, in characters
    };
    TypedAt WhereTyped() const;

    // Key filters of the kinds, each judging the text as the character would leave it; a
    // refused character beeps and leaves the text and its selection as they were.
    bool FNValid(char c) const;
    bool UIValid(char c) const;
    bool IValid(char c) const;
    bool UFValid(char c) const;
    bool FValid(char c) const;

    // The text saved when the field last received the focus.
    std::string SavedText() const { return saved_.toStdString(); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    bool KeyDown(QKeyEvent* e);
    bool Accepts(char& c);
    bool WouldAccept(const QString& pasted) const;
    QString saved_;
    bool entered_ = false;
};

// The characters of the file-name set that a file-name field refuses.
extern const char* const kFileNameSet;

// Caret position of a line edit in pixels from the left edge of its text; 1 at the start.
int CaretX(const QLineEdit* edit);
// The same for a caret standing before the character at `position` of the edit's text.
int CaretX(const QLineEdit* edit, int position);
