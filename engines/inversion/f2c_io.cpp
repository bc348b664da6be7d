#include "engines/inversion/detail/f2c_io.h"

#include <string>
#include <vector>

#include <f2c.h>
// f2c.h defines function-like macros that clash with the standard library.
#undef abs
#undef dabs
#undef min
#undef max
#undef dmin
#undef dmax
#undef bit_test
#undef bit_clear
#undef bit_set

// The f2c run-time calls used by this library (f2c.h declares the types only).
extern "C" {
integer s_rsfi(icilist* control);
integer do_fio(ftnint* count, char* target, ftnlen length);
integer e_rsfi(void);
integer s_cmp(char* a, char* b, ftnlen la, ftnlen lb);
void s_copy(char* a, char* b, ftnlen la, ftnlen lb);
integer i_len(char* s, ftnlen n);

// libf2c's own main() refers to the Fortran main program; this library has none.
int MAIN__(void)
{
    return 0;
}
}

namespace yembo::f2c
{

namespace
{

// One internal-file read of a single item; the record is a private copy because the run-time
// takes non-const pointers.
bool ReadItem(std::string_view field, const char* format, char* target, ftnlen length)
{
    std::string record = field.empty() ? std::string(" ") : std::string(field);
    std::string fmt(format);
    icilist control{};
    control.icierr = 1; // error returns, never an abort
    control.iciend = 1;
    control.iciunit = record.data();
    control.icifmt = fmt.data();
    control.icirlen = static_cast<ftnint>(record.size());
    control.icirnum = 1;
    if (s_rsfi(&control) != 0)
        return false;
    ftnint one = 1;
    if (do_fio(&one, target, length) != 0)
        return false;
    return e_rsfi() == 0;
}

} // namespace

bool ReadInteger(std::string_view field, const char* format, int& value)
{
    integer v = 0;
    if (!ReadItem(field, format, reinterpret_cast<char*>(&v), sizeof v))
        return false;
    value = v;
    return true;
}

bool ReadReal(std::string_view field, const char* format, float& value)
{
    real v = 0;
    if (!ReadItem(field, format, reinterpret_cast<char*>(&v), sizeof v))
        return false;
    value = v;
    return true;
}

bool ReadText(std::string_view field, const char* format, std::string& value, int width)
{
    std::vector<char> buffer(static_cast<std::size_t>(width), ' ');
    if (!ReadItem(field, format, buffer.data(), width))
        return false;
    const integer length = i_len(buffer.data(), width);
    value.assign(buffer.data(), static_cast<std::size_t>(length));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    return true;
}

bool EqualPadded(std::string_view columns, std::string_view keyword)
{
    std::vector<char> a(columns.begin(), columns.end());
    std::vector<char> b(keyword.begin(), keyword.end());
    a.push_back(0);
    b.push_back(0);
    return s_cmp(a.data(), b.data(), static_cast<ftnlen>(columns.size()),
                 static_cast<ftnlen>(keyword.size())) == 0;
}

std::string CopyPadded(std::string_view text, int width)
{
    std::vector<char> source(text.begin(), text.end());
    source.push_back(0);
    std::string out(static_cast<std::size_t>(width), ' ');
    s_copy(out.data(), source.data(), width, static_cast<ftnlen>(text.size()));
    return out;
}

} // namespace yembo::f2c
