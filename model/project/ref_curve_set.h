// Reference TX-curve sets: reciprocal couples of travel-time curves of one wave, kept in a node
// folder as "<set identifier>.txs".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCRcpCouple {
    std::int32_t FirstID = 0;
    std::int32_t SecondID = 0;
    float RcpTime = 0.0f; // seconds
};

class TCRefCurveSet : public std::vector<TCRcpCouple>
{
  public:
    std::int16_t SetID = 0;

    void Add(int first, int second, float time);
    void Add(int first, int second, double time);

    // Writes folder + "/<SetID>.txs"; an empty set deletes that file. The folder is a node's:
    // a link in the file's place is refused, never written through. On failure the reason
    // goes to *error when given.
    bool Save(const std::string& folder, std::string* error = nullptr) const;
    // Reads the first ".txs" file of the folder (in name order). Couples may be separated by
    // commas, blanks or tabs; the file's first line is not read, the name gives SetID. A pipe or
    // a device in the file's place is not read: false, with the node file's refusal in *refusal.
    bool Load(const std::string& folder, std::string* refusal = nullptr);
};
