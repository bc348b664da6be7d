// Drawing attributes of curves and point sets, their one-line text form for settings files,
// and ordered lists of them with a list file.
#pragma once

#include "model/project/base_attr.h"
#include "platform/os/atomic_file.h"

#include <cstdint>
#include <string>
#include <vector>

class TCurveDrawAttr
{
  public:
    std::int32_t ID = 0;
    std::int8_t NodeShape = 0;
    bool ShowNodes = true;
    std::int16_t NodeSize = 5;
    std::int32_t NodeColor = 1; // 0x00BBGGRR
    bool ShowBorder = false;
    std::int32_t BorderColor = 0xC0C0C0;
    bool ShowLinks = true;
    std::int16_t LinkWidth = 1;
    bool Visible = true;

    TCurveDrawAttr() = default;

    void SetDefaults();    // a generic curve
    void SetDefaultsSrc(); // a source set
    void SetDefaultsRcv(); // a receiver set

    // Equality and order look at the identifier only.
    bool operator==(const TCurveDrawAttr& o) const { return ID == o.ID; }
    bool operator!=(const TCurveDrawAttr& o) const { return ID != o.ID; }
    bool operator<(const TCurveDrawAttr& o) const { return ID < o.ID; }

    // "ID,shape,nodes,size,colour,border,border colour,links,width"; Visible is not written.
    std::string GetAsString() const;
    // Empty text, fewer than nine items or a non-integer item give the generic defaults.
    void SetFromString(const std::string& text);
    void GetBaseAttr(TCBaseAttr1& attr) const;

    // Settings-file forms; Ini is any settings file with ReadString (section, key, default)
    // and WriteString (section, key, value). kind: 'A' generic, 'S' source, other receiver
    // defaults for an empty key.
    template <class Ini>
    void Load(const Ini& ini, const std::string& section, const std::string& key, char kind)
    {
        LoadFromText(ini.ReadString(section, key, ""), kind);
    }
    template <class Ini>
    void LoadDef(const Ini& ini, const std::string& section, const std::string& key, int color)
    {
        LoadDefFromText(ini.ReadString(section, key, ""), color);
    }
    template <class Ini>
    void Save(Ini& ini, const std::string& section, const std::string& key) const
    {
        ini.WriteString(section, key, GetAsString());
    }

    // What Load and LoadDef do with the key's text.
    void LoadFromText(const std::string& text, char kind);
    void LoadDefFromText(const std::string& text, int color);
};

class TCurveAttrVect : public std::vector<TCurveDrawAttr>
{
  public:
    std::int32_t SelColor = 255;
    std::int32_t DefColor = 13357268;
    std::int32_t MaxNodeSize = 20;

    TCurveAttrVect() = default;
    virtual ~TCurveAttrVect() = default;
    TCurveAttrVect(const TCurveAttrVect&) = default;
    TCurveAttrVect& operator=(const TCurveAttrVect&) = default;

    void SetDefaults();
    // Appends an attribute parsed from text; a parsed ID of 0 becomes id when id is positive.
    void Add(const std::string& text, int id);
    // A new attribute with ID id and colour DefColor before the first entry whose ID is not
    // less than id; returns its index.
    int Insert(int id);
    // Index of the first entry with that ID; -1 when none or when that first match is skip.
    int IndexOfID(int id, int skip = -1) const;
    // First index other than skip whose colour is color; -1 when none.
    int IndexOfCL(int color, int skip = -1) const;
    std::string GetAsString() const;
    void SetFromString(const std::string& text);

    // Appends the attributes of a list file (every line but the last) and takes the list
    // values from its last line; false for fewer than two lines.
    virtual bool Load(const std::string& fileName);
    // Writes the list file; an empty list deletes it. On failure the reason goes to *error
    // when given.
    bool Save(const std::string& fileName, std::string* error = nullptr,
              qvos::LinkPolicy links = qvos::LinkPolicy::kFollow) const;
};
