// What the components share among themselves: the 64-bit conversion of the edit fields,
// virtual key codes for the forms' key handlers, the caret source of the base library's key
// filters and the library's start-up.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string_view>

class QLineEdit;

namespace qvcomp
{

// A decimal integer in 64 bits with the rules of qvbase::StrToInt; raises EConvertError.
std::int64_t StrToInt64(std::string_view s);

// The old platform's virtual key code of a Qt key (letters and digits are their ASCII codes).
int VirtualKeyOf(int qtKey);

// While it lives, the base library's key filters take the caret of this edit, or the caret
// standing before the character at `position` of its text.
class CaretScope
{
  public:
    explicit CaretScope(const QLineEdit* edit, int position = -1);
    ~CaretScope();
    CaretScope(const CaretScope&) = delete;
    CaretScope& operator=(const CaretScope&) = delete;

  private:
    const QLineEdit* previous_;
    int previousPosition_;
};

// Installs the caret source of the key filters and the window-placement hooks of
// W_PosCreatedForm (both done when the library loads; calling again is harmless).
void InitComponents();

} // namespace qvcomp
