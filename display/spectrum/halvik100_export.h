// Symbols of the colour spectrum library that other libraries and programs may use.
#pragma once

#define HALVIK100_API __attribute__((visibility("default")))
