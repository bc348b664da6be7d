// The suite's inter-process vocabulary, with the record that carries it: message codes,
// channels, sender ids, the private start messages and the launch token.
#pragma once

#include <cstdint>
#include <string_view>

// Codes of the records between the project manager and its modules (channels 10 and 20).
enum TCModuleMsgCode : std::uint16_t {
    mmcInitFailed = 139,
    mmcEndedEmpty = 140,
    mmcStarted = 141,
    mmcClosed = 142,
    mmcMinimize = 143,
    mmcRestore = 145,
    mmcSecondManager = 146,
    mmcShutDown = 147,
};

// Channel n arrives as window message 33999 + n.
enum TCIpmChannel : int {
    ipcLocal = 0,
    ipcDialog = 1,
    ipcBndVel = 2,
    ipcChild = 3,
    ipcChildTuskel = 4,
    ipcChildQuib = 5,
    ipcExporter = 8,
    ipcManager = 10,
    ipcLocalSend = 11,
    ipcCommand = 20,
};

constexpr std::uint32_t kChannelBase = 33999;
constexpr std::uint32_t ChannelMessage(int channel)
{
    return kChannelBase + channel;
}
// The data-copy message that carries a sent data record.
constexpr std::uint32_t WM_COPYDATA_MSG = 0x4A;

// Sender ids of records (the 16-bit id field).
namespace TCIpmSenderId
{
constexpr std::uint16_t StartFailed = 0;
constexpr std::uint16_t ProjectManager = 201;
constexpr std::uint16_t ModelViewer = 211;
constexpr std::uint16_t SpreadViewer = 212;
constexpr std::uint16_t HorizonBuilder = 213;
constexpr std::uint16_t SpreadEditor = 214;
constexpr std::uint16_t ReflectorBuilder = 215;
constexpr std::uint16_t RefractorBuilder = 216;
constexpr std::uint16_t RayCatalogueEditor = 217;
constexpr std::uint16_t BoundaryVelocity = 218;
constexpr std::uint16_t SpreadImporter = 220;
constexpr std::uint16_t VorlenImporter = 221;
constexpr std::uint16_t ObservationImporter = 222;
constexpr std::uint16_t ModelEditor = 223;
constexpr std::uint16_t ForwardViewer = 224;
constexpr std::uint16_t Player = 225;
constexpr std::uint16_t TextExporter = 226;
constexpr std::uint16_t RayCatalogueViewer = 231;
constexpr std::uint16_t InversionViewer = 234;
constexpr std::uint16_t ReflectorDepth = 237;
constexpr std::uint16_t GraphicExporter = 6754;
constexpr std::uint16_t OwnDialog = 34028;
constexpr std::uint16_t EikonalThread = 100;
constexpr std::uint16_t PointSetThread = 200;
constexpr std::uint16_t EnvelopeThread = 300;
} // namespace TCIpmSenderId

// Private messages a program posts to itself to begin its work once its window exists.
constexpr std::uint32_t kStartMessageSolvers = 0x84ED; // manager, solvers, exporters, tools
constexpr std::uint32_t kStartMessageViewers = 0x806E;
constexpr std::uint32_t kStartMessageImporters = 0x8087;
constexpr std::uint32_t kStartMessageModelBuilder = 0x807D;
constexpr std::uint32_t kStartMessageStatics = 0x8091;

// The argument the manager passes to the utilities of its utilities menu. It only keeps a
// utility from being started by hand by mistake: it is not a secret and guards nothing.
constexpr std::string_view LaunchToken = "QVRZ";
