// The check of a user wave list file before its secondary waves join a wave list.
#pragma once

#include "model/project/curve_attr.h"
#include "projectmanager/managerdialogs/hovaux_export.h"

#include <string>
#include <vector>

// The horizons a secondary wave may belong to.
inline constexpr int kMinWaveHorizon = 1;
inline constexpr int kMaxWaveHorizon = 99;

// An identifier the new-wave dialog can make: horizon x 10 + kind, horizon 1 .. 99, kind 0 .. 3.
HOVAUX_API bool IsSecondaryWaveID(int id);

// True when the rows of the file after its first (the first-arrival wave, which stays the
// list's own) can be appended to list without making a wave list that the project refuses at
// its next opening or holds a wave of no kind: the file holds at least two rows, and each row
// after the first has a secondary-wave identifier that no other such row and no row of the
// list has, and a colour that is neither the list's selection nor its default colour and that
// no other such row and no row of the list uses.
HOVAUX_API bool CanImportWaves(const TCurveAttrVect& file, const TCurveAttrVect& list);

// Whether the lines have the list file's form: each line but the last nine comma-separated
// integers (one wave), the last three (selection colour, default colour, largest node size).
// The list reader turns a line of another form into defaults or drops a wave into the last
// line's place, so a file with such a line is refused before it is read.
HOVAUX_API bool IsUserWaveFileForm(const std::vector<std::string>& lines);
