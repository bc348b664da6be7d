// The texts of the spread viewer by the ids its operations return, beside the viewer
// framework's.
#pragma once

#include <string>

namespace dunai
{

enum TStringId : int {
    sidSourceOpen = 250,
    sidReceiverOpen = 251,
    sidListSources = 252,
    sidListReceivers = 253,
    sidListSourcesHint = 254,
    sidListReceiversHint = 255,
    sidToolLaunch = 256,
    sidNoRayCatalog = 257,
    sidNoObservations = 258,
};

// The spread viewer's own text of an id; empty for an id it does not hold.
std::string LoadStr(int id);

} // namespace dunai
