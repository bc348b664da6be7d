// The project model every program builds from the node folder it was started on: kind, flags,
// folders, scale factors, model rectangle, velocity bounds, resolution and the number formats
// of the variables X, Z, T and V.
#pragma once

#include "outside/geometry/geometry.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum TCProjKind : std::int8_t {
    pkNone = -1,
    pkModelling = 0,
    pkFATomography = 1, // first-arrival tomography
    pkRZStudy = 2,      // layered-model study
};

// "\qv2pj.mod", "\qv2pj.ifa" or "\qv2pj.irz" for the kinds 0, 1, 2; empty for any other.
std::string GetProjFileName(TCProjKind kind);
// A hint text made of plain text and printf conversions of the project's kind ("X = %7.3f\nZ =
// ..."): each conversion is replaced, in order, by the next value written through
// FormatVarValue, so a text from a project file never reaches printf. "%%" is one '%'; a
// conversion without a value, or one FormatVarValue refuses, is left empty.
std::string FillVarHint(std::string_view hint, std::initializer_list<double> values);

// The first of folder's project files in the order mod, ifa, irz: its kind, and its full path
// in fileName; pkNone and empty text when the folder holds none.
TCProjKind GetQV2ProjFile(const std::string& folder, std::string& fileName);
// What a program shows when its project does not load: its text, then the refusal of a project
// file that is no plain file (see TCQV2Project::Load) on a line of its own when there is one.
std::string ProjectReadText(std::string_view text, const std::string& refusal);

class TCQV2Project
{
  public:
    static constexpr std::uint8_t kFlagVorlen = 0x01;      // observations from Vorlen
    static constexpr std::uint8_t kFlag2DProfiling = 0x02; // two-dimensional profiling

    TCProjKind Kind = pkNone;
    std::int8_t Model = -1; // primary-model method; -1 while none is built
    std::uint8_t Flags = 0;
    std::string VorlenIMap;
    std::string ProjectDir; // no trailing separator
    std::string Source;
    std::string NodeDir;
    std::string Impex;
    BCFPoint Scale;      // x: ScaleX, y: ScaleZ
    BCFRect ModelRect;   // left/right in X, top/bottom in Z (top the higher elevation)
    BCFPoint VelBounds;  // x: VMin, y: VMax
    BCFPoint Resolution; // x: XRes, y: ZRes
    std::array<std::string, 4> Formats; // X, Z, T, V
    std::string HintXZV;
    std::string HintXT;

    // The pointer hints of the model and of a travel-time plot: HintXZV and HintXT with their
    // conversions filled by the values (FillVarHint).
    std::string GetHintXZV(double x, double z, double v) const;
    std::string GetHintXT(double x, double t) const;

    TCQV2Project();
    void SetDefault();

    bool IsInvProj() const { return Kind != pkModelling; }
    bool IsFAProblem() const { return Kind == pkFATomography; }
    bool IsRZProblem() const { return Kind == pkRZStudy; }
    bool AreDataFromVorlen() const { return (Flags & kFlagVorlen) != 0; }
    bool Is2DProfiling() const { return (Flags & kFlag2DProfiling) != 0; }
    void SetVorlen(bool on);
    void Set2DProfiling(bool on);

    // Variables: 'X', 'Z', 'T', 'V', and 'R' for a resolution step (derived from X).
    std::string GetVarFormat(char letter) const;
    // Replaces the format of X, Z, T or V; false (nothing changed) for another letter or for a
    // text that is not one f or d conversion.
    bool SetVarFormat(char letter, const std::string& format);
    // value in the letter's format, leading blanks and one trailing point removed; empty for an
    // unknown letter.
    std::string GetVarStr(float value, char letter) const;
    // Half the smallest step the letter's format shows ("%6.3f": 0.0005).
    double GetPrecision(char letter) const;
    std::string GetVarMask(char letter) const;

    // 0.00001 of the model rectangle's width (x) and height (y).
    BCFPoint GetCompuRes() const;
    int GetCompResDecimal(char letter) const;
    std::string GetXCompuResAsString() const;
    std::string GetZCompuResAsString() const;

    bool IsVValid(float v) const;
    bool UpdateVelBounds(float vmin, float vmax);
    float TrimVelocity(float v) const;

    // Project file. On failure the reason goes to *error when given.
    bool Save(std::string* error = nullptr) const;
    // A project file that is no plain file (a pipe or a device, after a link) is never read: the
    // load fails with the refusal, which names the file and why, in *refusal when given.
    bool Load(const std::string& folder, std::string* refusal = nullptr);
    bool Init(const std::string& nodeFolder, std::string* refusal = nullptr);

    // Node folders. A folder given with "." or ".." names is taken as the folder they lead to,
    // as the system resolves them (ProjectDir and NodeDir then hold that folder's path).
    static std::string GetSpecialFolder(const std::string& nodeFolder, const std::string& prefix);
    std::string GetIniModelDir() const;
    std::string GetObsrvDir() const;
    bool IsInitialModel() const;
    bool IsObsrvNode() const;
    bool IsFPNode() const;
    bool IsIPNode() const;
    std::string GetWorkDir() const;
    std::string GetQV2ProjName() const;
    std::string GetTreeFileName() const;
    std::string GetDocFileName() const;
    std::string GetModelName() const;
    std::string GetObsrvName() const;
    std::string GetNodeName() const;
    std::string GetFullNodeName() const;

  private:
    void BuildHints();
    int NodeLevel() const;
};
