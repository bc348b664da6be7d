// Symbols of the project manager's dialog library that the manager and the tests may use.
#pragma once

#define HOVAUX_API __attribute__((visibility("default")))
