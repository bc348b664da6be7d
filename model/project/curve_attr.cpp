/*
 * Gives curve drawing attributes their defaults by kind, a one-line text form of nine
 * comma-separated integers for settings keys, and a conversion to the plotter's TCBaseAttr1
 * record. TCurveAttrVect holds such attributes plus three list-wide values: selection colour,
 * default colour and maximal node size. Its list file has one attribute per line, with a last line
 * holding those three values. Parsing is all or nothing: any shortfall leaves the defaults rather
 * than a partly filled record.
 */
#include "model/project/curve_attr.h"

#include "model/project/detail/project_support.h"
#include "platform/os/text_core.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fmt/format.h>

using namespace qvproj;

// Assigning a default-constructed object resets every field to its initializer, Visible included.
void TCurveDrawAttr::SetDefaults()
{
    *this = TCurveDrawAttr();
}

namespace
{

// Sources and receivers are drawn as bordered markers without links.
TCurveDrawAttr PointSetDefaults(std::int8_t shape, std::int16_t size, std::int32_t color,
                                std::int32_t borderColor)
{
    // Starts from the generic defaults, so ShowNodes stays on and LinkWidth stays 1 even though
    // links are switched off.
    TCurveDrawAttr a;
    a.NodeShape = shape;
    a.NodeSize = size;
    a.NodeColor = color;
    a.ShowBorder = true;
    a.BorderColor = borderColor;
    a.ShowLinks = false;
    return a;
}

} // namespace

// With no key, Load with kind 'S' ends here; the test expects the text 0,5,1,8,8421631,1,128,0,1.
void TCurveDrawAttr::SetDefaultsSrc()
{
    *this = PointSetDefaults(shTriangleOnTip, 8, 0x8080FF, 0x000080);
}

void TCurveDrawAttr::SetDefaultsRcv()
{
    *this = PointSetDefaults(shTriangleOnBase, 6, 0x808080, 0);
}

std::string TCurveDrawAttr::GetAsString() const
{
    // Fields go out in declaration order, with booleans as 0 or 1; Visible is left out, so the
    // text never carries visibility.
    return fmt::format("{},{},{},{},{},{},{},{},{}", static_cast<int>(ID),
                       static_cast<int>(NodeShape), ShowNodes ? 1 : 0, static_cast<int>(NodeSize),
                       static_cast<int>(NodeColor), ShowBorder ? 1 : 0,
                       static_cast<int>(BorderColor), ShowLinks ? 1 : 0,
                       static_cast<int>(LinkWidth));
}

void TCurveDrawAttr::SetFromString(const std::string& text)
{
    // Visible is kept because SetDefaults sets it back to true. It is restored only after a full
    // parse, so any rejected text leaves Visible true.
    const bool visible = Visible;
    SetDefaults();
    if (text.empty())
        return;
    const std::vector<std::string> items = Split(text, ",");
    // Items past the ninth are ignored: "3,0,5,4,16711680,-7,12632256,9,1,99" is accepted, and
    // each nonzero flag is written back as 1.
    if (items.size() < 9)
        return;
    std::array<int, 9> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        // One item that is not a 32-bit integer, such as 99999999999, drops the whole text and
        // leaves the generic defaults.
        const auto n = qvos::ParseInt32(items[i]);
        if (!n)
            return;
        v[i] = *n;
    }
    ID = v[0];
    NodeShape = static_cast<std::int8_t>(v[1]);
    ShowNodes = v[2] != 0;
    NodeSize = static_cast<std::int16_t>(v[3]);
    NodeColor = v[4];
    ShowBorder = v[5] != 0;
    BorderColor = v[6];
    ShowLinks = v[7] != 0;
    LinkWidth = static_cast<std::int16_t>(v[8]);
    Visible = visible;
}

void TCurveDrawAttr::GetBaseAttr(TCBaseAttr1& attr) const
{
    // Parts that are switched off take the plotter's off values: size 0 for no markers, border -1
    // for the fill colour, and width 0 for no line.
    attr.Shape = static_cast<TCShapes>(NodeShape);
    attr.NodeSize = ShowNodes ? NodeSize : std::int16_t{0};
    attr.Color = NodeColor;
    attr.BorderColor = ShowBorder ? BorderColor : -1;
    attr.LineWidth = ShowLinks ? LinkWidth : std::int16_t{0};
}

// Non-empty text wins even when it fails to parse, and then the generic defaults apply, not the
// defaults of kind.
void TCurveDrawAttr::LoadFromText(const std::string& text, char kind)
{
    if (!text.empty())
        SetFromString(text);
    else if (kind == 'A')
        SetDefaults();
    else if (kind == 'S')
        SetDefaultsSrc();
    else
        SetDefaultsRcv();
}

// Only an empty key gets the given colour; all its other fields are the generic defaults.
void TCurveDrawAttr::LoadDefFromText(const std::string& text, int color)
{
    if (!text.empty()) {
        SetFromString(text);
        return;
    }
    SetDefaults();
    NodeColor = color;
}

// ---------------------------------------------------------------------------------------------

void TCurveAttrVect::SetDefaults()
{
    SelColor = 255;
    DefColor = 13357268;
    MaxNodeSize = 20;
}

// id fills only a zero ID: with id 30, text "0,..." gets ID 30 while "12,..." keeps 12. No
// ordering is kept.
void TCurveAttrVect::Add(const std::string& text, int id)
{
    TCurveDrawAttr a;
    a.SetFromString(text);
    if (id > 0 && a.ID == 0)
        a.ID = id;
    push_back(a);
}

// lower_bound keeps an ID-ordered list ordered. An equal ID goes before the existing one:
// inserting 10 into 0,10,11,20 returns index 1.
int TCurveAttrVect::Insert(int id)
{
    TCurveDrawAttr a;
    a.ID = id;
    a.NodeColor = DefColor;
    const auto pos = std::lower_bound(begin(), end(), a);
    const auto it = insert(pos, a);
    return static_cast<int>(it - begin());
}

// Stops at the first match even when that match is skip, so a later duplicate of the ID is never
// returned.
int TCurveAttrVect::IndexOfID(int id, int skip) const
{
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i].ID == id)
            return static_cast<int>(i) == skip ? -1 : static_cast<int>(i);
    return -1;
}

int TCurveAttrVect::IndexOfCL(int color, int skip) const
{
    for (std::size_t i = 0; i < size(); ++i)
        if (static_cast<int>(i) != skip && (*this)[i].NodeColor == color)
            return static_cast<int>(i);
    return -1;
}

std::string TCurveAttrVect::GetAsString() const
{
    return std::to_string(SelColor) + "," + std::to_string(DefColor) + "," +
           std::to_string(MaxNodeSize);
}

void TCurveAttrVect::SetFromString(const std::string& text)
{
    SetDefaults();
    const std::vector<std::string> items = Split(text, ",");
    if (items.size() < 3)
        return;
    const auto a = qvos::ParseInt32(items[0]), b = qvos::ParseInt32(items[1]),
               c = qvos::ParseInt32(items[2]);
    if (!a || !b || !c)
        return;
    SelColor = *a;
    DefColor = *b;
    MaxNodeSize = *c;
}

// Appends without clearing, so earlier entries stay. When the file is missing or shorter than two
// lines, the list is left unchanged.
bool TCurveAttrVect::Load(const std::string& fileName)
{
    const auto lines = ReadLines(fileName);
    if (!lines || lines->size() < 2)
        return false;
    for (std::size_t i = 0; i + 1 < lines->size(); ++i) {
        TCurveDrawAttr a;
        a.SetFromString((*lines)[i]);
        push_back(a);
    }
    SetFromString(lines->back());
    return true;
}

// An empty list deletes the file and reports success, so a later Load of it returns false.
bool TCurveAttrVect::Save(const std::string& fileName, std::string* error,
                          qvos::LinkPolicy links) const
{
    if (empty()) {
        RemoveFile(fileName);
        return true;
    }
    std::vector<std::string> lines;
    lines.reserve(size() + 1);
    for (const TCurveDrawAttr& a : *this)
        lines.push_back(a.GetAsString());
    lines.push_back(GetAsString());
    return WriteLines(fileName, lines, error, links);
}
