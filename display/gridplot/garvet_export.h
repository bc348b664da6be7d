// Symbols of the grid plotting library that other libraries and programs may use.
#pragma once

#define GARVET_API __attribute__((visibility("default")))
