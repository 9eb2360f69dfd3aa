// The launcher's icon in the desktop's notification area, for as long as the main
// window exists: a double click shows the window and asks for a launcher check, its
// menu shows the window or exits, and the game's balloon requests appear as desktop
// notifications, with the launcher's window flashed and an optional sound played.
// Where the desktop has no notification area the icon is not shown; the main window
// then minimises instead of hiding. Owned by the main window; UI thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

#include "system/game_balloon.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vht::ui {

class TrayIcon {
 public:
  // `send` delivers a message to the main window at once (wParam, lParam 0).
  using MessageSender = std::function<void(uint32_t message, uint64_t wParam)>;
  // Draws the desktop's attention to the launcher's window: its task-bar entry flashes
  // until the window is activated.
  using AttentionRequest = std::function<void(QWidget* window)>;
  static void FlashTaskBarEntry(QWidget* window);

  // The icon (a child of `window`) and its menu; shown only where the desktop has a
  // notification area. `askAttention` is the flash; a test may watch it where the
  // platform shows none.
  TrayIcon(QWidget* window, MessageSender send, AttentionRequest askAttention = FlashTaskBarEntry);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The icon is shown; hiding the window to it leaves a way back.
  bool IsShown() const;
  // The menu's texts in the current language.
  void RefreshTexts();
  // Hands the balloon to the desktop's notification service with the information icon,
  // asking it to stay silent when the request brings a sound of its own; once shown,
  // flashes the window and plays that sound. Without the service the icon shows the
  // balloon itself (with the desktop's sound); without an icon either, nothing shows,
  // flashes or plays. Returns at once: the service answers on the UI thread later.
  void ShowBalloon(const system::BalloonRequest& request);

  // The two menu items (the numbers of the messages they send).
  static constexpr uint32_t kOpenItem = 2026;
  static constexpr uint32_t kExitItem = 2028;

 private:
  // Without a notification service: the icon's own message, when it is shown.
  void ShowThroughIcon(const system::BalloonRequest& request);
  void AfterBalloonShown(const system::BalloonRequest& request);

  QWidget* window_;
  MessageSender send_;
  AttentionRequest askAttention_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

// Plays a sound file with the desktop's sound player, without waiting; false when no
// player is installed or the file is missing.
bool PlaySoundFile(const std::string& path);

}  // namespace vht::ui
