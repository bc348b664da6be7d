// Symbols of the plotting library that other libraries and programs may use.
#pragma once

#define WIMBEL100_API __attribute__((visibility("default")))
