// Horizons: h-lines of the quasi-grid that stand for geological boundaries, the list the
// grid keeps of them and its text file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/quasigrid/brelk2_export.h"

class BRELK2_API BCHor
{
  public:
    std::int32_t hline = 1;
    std::int16_t id = 1;
    std::int16_t width = 3;
    std::int32_t colour = 4210816;
    // 0 grid h-line; 1..999 inverted from the wave with that code; 1000+ implanted.
    std::int16_t origin = 0;

    BCHor() = default;

    std::string GetAsString() const;
    bool SetFromString(const std::string& s);
    int GetWaveID() const;
    std::string StatusAsString() const;

    bool operator<(const BCHor& o) const { return hline < o.hline; }
    bool operator==(const BCHor& o) const { return hline == o.hline; }
    bool operator!=(const BCHor& o) const { return hline != o.hline; }
};

class BRELK2_API HorVect : public std::vector<BCHor>
{
  public:
    int IndexOf(int hline, int skip) const;
    int IndexOfId(int id, int skip) const;
    int CanAdd(int hline, int id) const;
    int CanAppendList(int hline, int id) const;
    void Add(BCHor& h);
    void Delete(int i);
    void Sort();
    bool IsBandEmpty(int a, int b, bool inclusive) const;
    // 0 when read (a missing or unreadable file is an empty list), else the number of the first
    // line that is no horizon (the list emptied). A pipe or a device in the node file's place is
    // not read: an empty list, with the refusal in *refusal when given.
    int Load(const std::string& file, std::string* refusal = nullptr);
    // False when the file cannot be written (or an empty list's file not removed); the old
    // file then stays whole and the reason goes to *error when given. The list is a node's own
    // file: a link in its place is refused, never written through.
    bool Save(const std::string& file, std::string* error = nullptr) const;
    static std::string GetAddErrorStr(int code, int hline, int id);

  private:
    int OrderCode(int hline, int id, int searched) const;
};
