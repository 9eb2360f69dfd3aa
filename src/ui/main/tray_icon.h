// The launcher's icon in the desktop's notification area, for as long as the main
// window exists: a double click shows the window and asks for a launcher check, its
// menu shows the window or exits, and the game's balloon requests appear as its
// notifications, with the launcher's window flashed and an optional sound played.
// Where the desktop has no notification area there is no icon; the main window then
// minimises instead of hiding. Owned by the main window; UI thread.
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

  // Creates nothing when the desktop has no notification area.
  TrayIcon(QWidget* window, MessageSender send);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The icon is shown; hiding the window to it leaves a way back.
  bool IsShown() const;
  // The menu's texts in the current language.
  void RefreshTexts();
  // Shows the balloon, then flashes the window and plays the sound; false when there is
  // no icon to show it on (nothing flashes then).
  bool ShowBalloon(const system::BalloonRequest& request);

  // The two menu items (the numbers of the messages they send).
  static constexpr uint32_t kOpenItem = 2026;
  static constexpr uint32_t kExitItem = 2028;

 private:
  QWidget* window_;
  MessageSender send_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

// Plays a sound file with the desktop's sound player, without waiting; false when no
// player is installed or the file is missing.
bool PlaySoundFile(const std::string& path);

}  // namespace vht::ui
