// The launcher's message table: every number the main window receives and every number
// it exchanges with the running game. The numbers are fixed — the game relies on
// 2525–2532 — so they are only ever appended. Layers below the context post none of
// them: the download manager and the toolkit report through their own interfaces and
// the context or the window maps those reports to these numbers.
#pragma once

#include <cstdint>

namespace vht {

// Sent by the tray icon; lParam's low word is the mouse action.
inline constexpr uint32_t kMsgTrayNotify = 2025;
// wParam 0 show only, 1 show and update, 2 show and check; lParam 1 starts the game
// after the update. A second start of the launcher sends it to the first.
inline constexpr uint32_t kMsgShowMainWindow = 2026;
inline constexpr uint32_t kMsgHideToTray = 2027;
inline constexpr uint32_t kMsgExitLauncher = 2028;
// A state was entered or a dialog closed: titles and the game button follow.
inline constexpr uint32_t kMsgRefreshStatus = 2126;
// wParam 0, lParam percent of a check or an apply.
inline constexpr uint32_t kMsgCheckProgress = 2127;
// wParam estimated seconds left, lParam bytes per second.
inline constexpr uint32_t kMsgDownloadSpeed = 2128;
// wParam total bytes, lParam bytes done.
inline constexpr uint32_t kMsgDownloadProgress = 2129;
// wParam 0, lParam 1 paused, 0 running.
inline constexpr uint32_t kMsgDownloadPauseState = 2130;
inline constexpr uint32_t kMsgLanguageChanged = 2225;
inline constexpr uint32_t kMsgRefreshContent = 2226;
inline constexpr uint32_t kMsgRefreshGameButton = 2325;
// wParam page 0–3 (other values keep the page), lParam the page's code.
inline constexpr uint32_t kMsgPreDownloadStage = 2326;
// The UI thread's 500 ms tick.
inline constexpr uint32_t kMsgAnimationTick = 2425;

// The running game and the launcher.
inline constexpr uint32_t kMsgGameHello = 2525;               // game → launcher, lParam window id
inline constexpr uint32_t kMsgGameAskPreDownloadState = 2526;  // game → launcher
// launcher → game: lParam 0 none, 1 not started, 2 paused or held back, 3 downloading,
// 4 finished.
inline constexpr uint32_t kMsgPreDownloadState = 2527;
inline constexpr uint32_t kMsgGameAskPreDownloadSize = 2528;   // game → launcher
inline constexpr uint32_t kMsgPreDownloadSize = 2529;          // wParam total, lParam done
inline constexpr uint32_t kMsgGameAskPreDownloadSpeed = 2530;  // game → launcher
inline constexpr uint32_t kMsgPreDownloadSpeed = 2531;         // wParam seconds left, lParam B/s
inline constexpr uint32_t kMsgGamePing = 2532;                 // answered with the same number
// game → launcher: a balloon request block as the payload, wParam 0 (the number of the
// copy-data message whose block it mirrors).
inline constexpr uint32_t kMsgBalloonRequest = 0x004A;
// launcher → game: come forward, with the frame the launcher raises its own window with.
inline constexpr uint32_t kMsgRaiseGameWindow = kMsgShowMainWindow;

// The top-most window of the toolkit changed (a pending language switch is applied).
inline constexpr uint32_t kMsgTopWindowChanged = 3025;

}  // namespace vht
