// The identity of a program built on the viewer base window: what the caption, the picture
// names and the records to the project manager are made of, and how its model is loaded.
#pragma once

#include <cstdint>
#include <string>

struct TCAppInfo {
    std::int16_t ProgId = 0;        // module id of the project manager's module table
    std::string Name;               // part of the caption
    std::string Acronym;            // caption prefix, prefix of the picture block and file names
    std::int32_t LaunchNo = 0;      // the starter's launch number: sender of every record posted
    std::uint8_t ModelFromNode = 0; // 1: the model table of the node folder itself
    std::int8_t LoadMask = 0;       // column mask of the model-table load
    std::int8_t AuxMask = 0;        // a second mask, read by derived programs only
    std::uint8_t LoadFlag = 1;      // last argument of the model-table load
};
