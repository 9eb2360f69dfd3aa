// The desktop's top-level windows, reached through the X server: for a game window
// that owns no message endpoint, found by its window class (the class part of X11's
// WM_CLASS), sent a window message as an X client message, and brought to the front.
// Without an X server (DISPLAY unset or unreachable) nothing is found. Any thread: each
// call opens and closes its own connection to the X server and shares no state.
#pragma once

#include <cstdint>
#include <string>

namespace vht::platform {

// The client message type that carries a window message. Its five 32-bit data words:
// the message, the low and high half of wParam, the low and high half of lParam.
inline constexpr char kWindowMessageAtom[] = "_VHT_WINDOW_MESSAGE";

// The topmost top-level window whose WM_CLASS class is `windowClass`, looking through
// the window manager's frames; 0 when there is none.
uint32_t FindWindowOfClass(const std::string& windowClass);
// Delivers the message to the client that owns `window`; false when the X server
// refused it.
bool SendWindowMessage(uint32_t window, uint32_t message, uint64_t wParam, int64_t lParam);
// Maps `window`, raises it and asks the window manager to activate it; false when the
// X server refused it.
bool ActivateWindow(uint32_t window);

}  // namespace vht::platform
