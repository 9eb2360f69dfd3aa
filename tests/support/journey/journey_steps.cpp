// The steps of a player's first journey and the small look-ups they need: windows by
// class, controls by name, clicks where a player would click.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>

#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "kit/box.h"
#include "kit/label.h"
#include "kit/progress.h"
#include "kit/window.h"
#include "support/journey/journey.h"

namespace vht::journey {
namespace {

constexpr char kMainClass[] = "Launcher";
constexpr char kInstallPathClass[] = "SetupPathForm";

// Asset panel pages.
constexpr int kPageNone = 0;
constexpr int kPageSetup = 1;
constexpr int kPageDownload = 2;

kit::Window* ShownWindow(const char* className) {
  for (kit::Window* window : kit::Window::OpenWindows()) {
    if (window->WindowClassName() == className && window->isVisible() && !window->IsClosing()) {
      return window;
    }
  }
  return nullptr;
}

kit::Window* OpenWindow(const char* className) {
  for (kit::Window* window : kit::Window::OpenWindows()) {
    if (window->WindowClassName() == className && !window->IsClosing()) return window;
  }
  return nullptr;
}

kit::Control* ShownControl(const char* className, const char* control) {
  kit::Window* window = ShownWindow(className);
  kit::Control* found = window == nullptr ? nullptr : window->FindControl(control);
  return found != nullptr && found->IsShownInTree() ? found : nullptr;
}

bool IsClickable(const char* className, const char* control) {
  kit::Control* found = ShownControl(className, control);
  return found != nullptr && found->IsEnabled();
}

// A real mouse press and release at the control's centre, through Qt's event path.
void Click(const char* className, const char* control) {
  kit::Window* window = ShownWindow(className);
  kit::Control* found = window == nullptr ? nullptr : window->FindControl(control);
  if (found == nullptr) {
    std::fprintf(stderr, "journey: no %s in %s to click\n", control, className);
    return;
  }
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, found->Rect().center());
}

// A key as the keyboard gives it: to the widget with the keyboard focus.
void PressKey(Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeWindow();
  if (target != nullptr) QTest::keyClick(target, key);
}

// The control wears the focus ring of its window, which has the keyboard.
bool HasVisibleFocus(const char* className, const char* control) {
  kit::Window* window = ShownWindow(className);
  kit::Control* found = window == nullptr ? nullptr : window->FindControl(control);
  return found != nullptr && window->isActiveWindow() && window->IsFocusVisible(found);
}

// Tab until the control has the focus, then Enter.
Step TabToAndEnter(const std::string& name, const char* className, const char* control) {
  return {name, [className, control] { return HasVisibleFocus(className, control); },
          [] { PressKey(Qt::Key_Return); }, 30, true, 300, [] { PressKey(Qt::Key_Tab); }};
}

kit::TabBox* AssetPanel() {
  kit::Window* main = ShownWindow(kMainClass);
  return main == nullptr ? nullptr : main->Find<kit::TabBox>("tab_assets");
}

int AssetPage() {
  kit::TabBox* tabs = AssetPanel();
  return tabs == nullptr ? -1 : tabs->CurrentIndex();
}

// The asset panel's download page shows bytes moving (other panels have bars of the
// same name).
bool Downloading() {
  kit::TabBox* tabs = AssetPanel();
  if (tabs == nullptr || tabs->CurrentIndex() != kPageDownload) return false;
  kit::Control* page = tabs->ItemAt(kPageDownload);
  auto* bar = page == nullptr ? nullptr : dynamic_cast<kit::Progress*>(page->FindByName("progress"));
  return bar != nullptr && bar->Value() > 0;
}

std::string InstalledGameVersion() { return LauncherContext::Instance().Pipeline()->fields.localGameVersion; }

bool FileContains(const std::string& path, const char* text) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

void RunScript(const std::string& script) {
  if (script.empty()) return;
  int code = QProcess::execute("bash", {QString::fromStdString(script)});
  if (code != 0) std::fprintf(stderr, "journey: %s ended with %d\n", script.c_str(), code);
}

// The exit entry is the tray menu's last action; without a tray icon the same message
// the entry sends goes to the main window.
void ExitThroughTray() {
  for (QSystemTrayIcon* tray : qApp->findChildren<QSystemTrayIcon*>()) {
    QMenu* menu = tray->contextMenu();
    if (menu == nullptr) continue;
    QList<QAction*> actions = menu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
      if (!(*it)->isSeparator()) {
        (*it)->trigger();
        return;
      }
    }
  }
  if (kit::Window* main = OpenWindow(kMainClass)) main->SendMessage(kMsgExitLauncher);
}

std::string LabelText(kit::Window& window, const char* name) {
  auto* label = window.Find<kit::Label>(name);
  return label == nullptr ? std::string() : label->Text().toStdString();
}

// "type 5 (game) step 2", or "none".
std::string StateText(const StateSummary& state) {
  if (!state.exists) return "none";
  return "type " + std::to_string(state.type) + (state.isGame ? " (game)" : " (launcher)") +
         " step " + std::to_string(state.step);
}

}  // namespace

std::string Trouble() {
  for (const char* boxClass : {"MsgBox", "OptionsBox"}) {
    kit::Window* box = ShownWindow(boxClass);
    if (box == nullptr) continue;
    std::string said = std::string("a box (") + boxClass + "): \"" + LabelText(*box, "title") +
                       "\" \"" + LabelText(*box, "content") + "\"";
    std::string detail = LabelText(*box, "detail");
    return detail.empty() ? said : said + " \"" + detail + "\"";
  }
  return {};
}

std::string Situation() {
  std::shared_ptr<const PipelineView> view = LauncherContext::Instance().Pipeline();
  return "asset page " + std::to_string(AssetPage()) + ", state " + StateText(view->current) +
         ", pre-download state " + StateText(view->preDownload);
}

bool GameRunning() {
  kit::Window* main = OpenWindow(kMainClass);
  return main != nullptr && (!main->isVisible() || main->isMinimized());
}

bool GameAnswered(const std::string& output) { return output.empty() || FileContains(output, "pre-download speed"); }

// The first install and the game's start with Tab and Enter only.
std::vector<Step> KeyboardJourney(const JourneyOptions& options) {
  return {
      {"first_start", [] { return AssetPage() == kPageSetup && IsClickable(kMainClass, "btn_set_path"); },
       nullptr, 120, true, 400},
      TabToAndEnter("install_focused", kMainClass, "btn_set_path"),
      {"install_path", [] { return IsClickable(kInstallPathClass, "btn_ok"); }, nullptr, 60, true, 400},
      TabToAndEnter("install_ok_focused", kInstallPathClass, "btn_ok"),
      {"installing", Downloading, nullptr, 120},
      {"installed", [] { return AssetPage() == kPageNone && IsClickable(kMainClass, "btn_game"); }, nullptr, 300},
      TabToAndEnter("game_focused", kMainClass, "btn_game"),
      {"game_running", GameRunning, nullptr, 300},
      {"game_answered", [output = options.gameOutput] { return GameAnswered(output); }, ExitThroughTray, 60,
       false},
  };
}

std::vector<Step> PlayerJourney(const JourneyOptions& options) {
  if (options.keyboardOnly) return KeyboardJourney(options);
  // A patch update of a few kilobytes can come and go between two looks at the window:
  // the update counts as seen once the installed version moved on from the one before.
  auto versionBefore = std::make_shared<std::string>();
  return {
      {"first_start",
       [] { return AssetPage() == kPageSetup && IsClickable(kMainClass, "btn_set_path"); },
       [] { Click(kMainClass, "btn_set_path"); }, 120, true, 400},
      {"install_path", [] { return IsClickable(kInstallPathClass, "btn_ok"); },
       [] { Click(kInstallPathClass, "btn_ok"); }, 60, true, 400},
      {"installing", Downloading, nullptr, 120},
      {"installed",
       [] { return AssetPage() == kPageNone && IsClickable(kMainClass, "btn_game"); },
       [script = options.betweenScript, versionBefore] {
         *versionBefore = InstalledGameVersion();
         RunScript(script);
         Click(kMainClass, "btn_game");
       },
       300},
      {"updating", [versionBefore] { return Downloading() || InstalledGameVersion() != *versionBefore; }, nullptr,
       120},
      // Hidden to the tray, or minimised where the desktop has no tray.
      {"game_running", GameRunning, nullptr, 300},
      {"game_answered", [output = options.gameOutput] { return GameAnswered(output); }, ExitThroughTray, 60,
       false},
  };
}

}  // namespace vht::journey
