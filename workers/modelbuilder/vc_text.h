// Lines of the VC text file: a header "X = <x>" per column, then one line per point, elevation
// and velocity each right-aligned in 9 characters. A longer elevation is written whole; a
// velocity of 9 characters or more is written whole after one blank, so the line still reads.
#pragma once

#include <string>

std::string VCHeaderLine(const std::string& xText);
std::string VCPointLine(const std::string& zText, const std::string& vText);
