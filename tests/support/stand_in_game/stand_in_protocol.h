// Frames the stand-in game exchanges beyond the numbers of the launcher's message
// table. Shared by the stand-in and the tests that talk to it.
#pragma once

#include <cstdint>

#include "context/window_messages.h"

namespace vht::stand_in {

// The launcher's endpoint, which the game announces itself to.
inline constexpr char kLauncherEndpoint[] = "_VHT_LAUNCHER_";
// Carries a balloon request block as its payload, wParam 0 (the number of the Windows
// copy-data message whose block it mirrors).
inline constexpr uint32_t kMsgBalloonRequest = 0x004A;
// The launcher raises a game window with the frame it uses to raise its own main
// window: kMsgShowMainWindow, wParam 0 ("show only").
inline constexpr uint32_t kMsgRaiseWindow = kMsgShowMainWindow;

}  // namespace vht::stand_in
