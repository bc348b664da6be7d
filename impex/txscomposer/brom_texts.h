// The TX-curve set composer's messages and captions, as the user reads them.
#pragma once

namespace qvbrom
{

constexpr unsigned kBromHelpContext = 385;
// The tests compare these texts literally, so wording and spacing here must match theirs.
constexpr const char* kTextOpenStorage =
    "Error opening SRT temporary database. Utility terminates.";
constexpr const char* kTextStorageInfo = "Cannot access information on temporary SRT database. "
                                         "Probably, system file is corrupted. Utility terminates.";
constexpr const char* kTextNoHeadWave = "No head wave found in SRT database.  Utility terminates.";
constexpr const char* kTextNothingIncluded = "No item is marked as included. Operation cancelled.";
constexpr const char* kTextOpenTxs = "Cannot open TXS file.";
// The %d takes the number of pairs whose time was computed; the window test searches for the text
// with its doubled blank.
constexpr const char* kTextExtrapolated = "Reciprocal time  calculated for %d items.";
constexpr const char* kTextAllDefined =
    "Operation cancelled because reciprocal time is already defined for all items.";
constexpr const char* kTextSecondInstance =
    "A utility instance is running. Starting the second one is not allowed.";
// The trailing blank is part of the label text the window test expects.
constexpr const char* kTextHeadWavesEmpty = "Head wave list is empty. ";
constexpr const char* kTextCreatingLists = "Creating lists of normal and reversed TX-curves...";
constexpr const char* kTextAnalysing = "Analysing reciprocity...";
// Order: list built, no normal curves, no reversed curves, no usable couple. The window test reads
// each one after a storage made for that outcome, and every text but the first ends the utility.
constexpr const char* kTextListResults[] = {
    "List of reciprocal TX curves has been successfully built. Please, close the window.",
    "List of normal TX-curves is empty. Utility terminates after closing the window.",
    "List of reversed TX-curves is empty. Utility terminates after closing the window.",
    "No couple of normal and reversed TX-curves can be used for inversion. Utility terminates "
    "after closing the window.",
};

} // namespace qvbrom
