// The parameters of the feasible-point-set builders and the flags of the stages they made
// stale; the four parameters live in section "VESKO" of the node settings.
#pragma once

#include <cstdint>
#include <string>

struct TCHfpsParams {
    std::int16_t wave = 0;   // wave (horizon) identifier of the task
    float TEps0 = 0.003f;    // time accuracy of the equation, seconds
    std::int16_t Degree = 5; // points each ray keeps in the reduction
    float BaseL = 0.0f;      // refractor: bounds of the conjugate-point base
    float BaseU = 0.0f;
    std::uint8_t fieldsStale = 1; // stage 1 must run
    std::uint8_t pointsStale = 1; // stage 2 must run

    // Reads the section of the node folder's settings file; missing keys keep the defaults.
    void Load(const std::string& nodeFolder);
    // False with the reason in *error when the file cannot be written.
    bool Save(const std::string& nodeFolder, std::string* error = nullptr) const;
};
