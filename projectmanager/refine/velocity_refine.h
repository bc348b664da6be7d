// The refined velocity of a model node made from an inverse-problem node: the inverted
// velocity (column 8 of the node's "model.db") becomes the model's velocity (column 4).
#pragma once

#include <string>

// Copies column 8 of the folder's model table into its velocity column in one transaction;
// every other column, the fixed flags included, stays as it was. False, with the table
// untouched and the reason in *error, when the folder holds no model table, the table cannot
// be read or written, it is empty, or column 8 holds a velocity that is not above zero (no
// inverted velocity there).
bool ReplaceInitialVelocity(const std::string& modelFolder, std::string* error = nullptr);
