// The texts of the spread editor by the ids its operations and windows use, beside the spread
// viewer's.
#pragma once

#include <string>

namespace pilk
{

enum TStringId : int {
    sidSource = 351,
    sidReceiver = 352,
    sidIdUsedSource = 353,
    sidPointUsedSource = 354,
    sidIdUsedReceiver = 355,
    sidDelAllSources = 356,
    sidDelAllReceivers = 357,
    sidAddSource = 358,
    sidAddReceiver = 359,
    sidSelectSources = 360,
    sidSelectReceivers = 361,
    sidPointUsedReceiver = 362,
    sidNumSources = 365,
    sidNumReceivers = 366,
    sidEmptyField = 369,
    sidTooFewDevices = 370,
    sidOffGrid = 372,
    sidResolution = 373,
    sidNoHLine = 374,
    sidAddedSources = 375,
    sidAddedReceivers = 376,
    sidArraySource = 377,
    sidArrayReceiver = 378,
    sidBadDomain = 379,
    sidConfirmSources = 380,
    sidConfirmReceivers = 381,
    sidConfirmSpread = 382,
    sidCatalogueCleared = 383,
    sidZeroId = 384,
};

// The spread editor's own text of an id; empty for an id it does not hold.
std::string LoadStr(int id);

} // namespace pilk
