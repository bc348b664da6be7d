// Symbols of the quasi-grid library that other libraries and programs may use.
#pragma once

#define BRELK2_API __attribute__((visibility("default")))
