// The manager's start before its window exists: one manager per user, and the folders it
// works in.
#pragma once

#include "platform/os/transport.h"

// The running manager's window, when one lives (its published handle names a live window).
qvos::WindowHandle HovanRunningManager();

// Hands the start over to the running manager: posts 146 (window 0, sender 201, value 0) on
// channel 20 to it, so that it comes to the front, and waits until the record has left.
void HovanHandOver(qvos::WindowHandle running);

// Makes the suite's application-data folders (control, temporary, SRT work and private
// folders) when they are missing: the manager is the first program a user starts and there
// is no installer to make them. Then makes the control folder and the temporary folder
// current. False when the control folder cannot be made current (the settings library has
// told the user why): the manager ends then.
bool HovanEnterFolders();

// The application's title.
constexpr char kHovanTitle[] = "HOVAN: QuorvelRZ";
