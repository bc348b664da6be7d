// Symbols of the grid manager library that other libraries and programs may use.
#pragma once

#define PELVO_API __attribute__((visibility("default")))
