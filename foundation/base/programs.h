// Starting programs, placing a new window beside another, message boxes with default
// captions in two languages, and opening documents with the desktop's programs. Windows are
// reached through hooks that the window layer installs, so this library stays Qt-free.
#pragma once

#include "platform/os/process.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The started program; the caller waits on it, reads its exit code or lets it go.
using TProcessHandle = std::unique_ptr<qvos::Process>;

// The program followed by its arguments, separated by blanks, arguments with blanks in
// double quotes. Started without a shell; the child gets the caller's current folder and
// environment and no descriptors beyond the standard three. Null when it cannot start.
TProcessHandle CP_CreateProc(const std::string& commandLine);

namespace qvbase
{

// The window layer's own identity of a window (a widget on the Qt side).
using WindowRef = void*;

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What W_PosCreatedForm needs of the window layer.
struct WindowPlacementHooks {
    std::function<std::optional<ScreenRect>(WindowRef)> rect; // on screen
    std::function<ScreenRect()> primaryScreen;
    std::function<bool(WindowRef, int x, int y)> move; // keeps the size, repaints
};
void SetWindowPlacementHooks(WindowPlacementHooks hooks);

// An offset of this value centres the window on the reference along that axis.
constexpr int kCentreOffset = 2147483647;

// Where W_PosCreatedForm puts the window: offset from the reference's corner, then pulled
// back inside the screen's right and bottom edges and never left of or above it.
std::pair<int, int> CreatedFormPosition(const ScreenRect& reference, const ScreenRect& window,
                                        int dx, int dy, int screenWidth, int screenHeight);

} // namespace qvbase

// False when the window layer cannot tell or move the windows.
bool W_PosCreatedForm(qvbase::WindowRef reference, qvbase::WindowRef window, int dx, int dy);

// kind 0 error, 1 information (both OK: 1), 2 and 3 Yes/No (1 for Yes, else 0), 4 OK/Cancel
// (1 for OK, else 0), 5 Yes/No/Cancel (6, 7 or 2). An empty caption takes the kind's default,
// in Russian when the text begins with a byte of 128 or above. Empty text or another kind:
// 0 and no box. Every call beeps first.
int MesBoxW(unsigned kind, std::uint32_t owner, const std::string& text,
            const std::string& caption);

// Open a document with the desktop's program for it; false when nothing could open it.
// lateFailure runs should the desktop's opener fail only after the call has returned
// (qvos::OpenDocument).
bool F_OpenRegistDoc(const std::string& path, std::function<void()> lateFailure = {});
bool F_OpenAsciiDoc(const std::string& path, std::function<void()> lateFailure = {});
bool F_OpenBmpDoc(const std::string& path);
bool F_OpenRtfDoc(const std::string& path);
