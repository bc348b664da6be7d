// The refractor builder's data module: fields for the receivers between the sources of each
// reciprocal couple of the node's reference set; one equation per pair of conjugate
// receivers A (from the couple's second source) and B (from its first).
#pragma once

#include "workers/fpsbuilder/fps_data_module.h"

#include <optional>

class THDM : public TDM0
{
  public:
    bool BuildPointTable() override;
    bool LoadPairSet(std::string* refusal) override;
    bool NextPair(float& rcpTime, int& count) override;
    bool NextFirstReceiver(std::int32_t& receiver, float& x, int& count, float& time) override;
    bool NextConjugateReceiver(std::int32_t& receiver, float& x, int& count, float& time) override;
    int OpenStageTables() override { return OpenTables(kTabSrc | kTabDev | kTabCat | kTabEik); }

  protected:
    // The reciprocal couples pick the receivers that get a field.
    void AddFieldInputs(TCFingerprint& fingerprint) override;

  private:
    // x of a source in src.db, nothing when it is missing.
    std::optional<double> SourceX(std::int32_t source);

    std::size_t pair_ = 0;
    double xA_ = 0.0; // x of the current receiver A
};
