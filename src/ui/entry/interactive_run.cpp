// The interactive run of the launcher with its windows: the toolkit on the process's
// first thread, the context, the worker with the pipeline, the boxes as the context's
// prompter and the main window; when the window has closed — by the player, or by a
// kill, a hang-up or the session's end — the shut-down in order: the download log, the
// worker, then the replacer for what an update left.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ui/entry/interactive_run.h"
#include "app/pipeline_host.h"
#include "base/file_util.h"
#include "base/repeating_timer.h"
#include "base/thread_registry.h"
#include "context/window_messages.h"
#include "kit/browser/browser_runtime.h"
#include "kit/embedded_pack.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/dialogs/box_requests.h"
#include "ui/entry/desktop_entry_upkeep.h"
#include "ui/entry/exit_requests.h"
#include "ui/entry/toolkit_fonts.h"
#include "ui/main/common_texts.h"
#include "ui/main/main_form.h"
#include "update/self_replacement.h"

namespace vht {
namespace {

constexpr int64_t kAnimationTickMicros = 500000;
constexpr int kFirstFrameWaitMs = 2000;
constexpr char kFallbackLanguage[] = "en";

// A restart the player agreed to after a launcher update: the replacer starts the
// launcher again once this process has ended.
struct Relaunch {
  bool wanted = false;
  bool replaceLauncher = false;
};

kit::PackSources PackSourcesOf(const LauncherContext& context) {
  return {context.BaseFolder(), context.UpdateFolder(), kit::EmbeddedResourcePack()};
}

// The deployment's theme lies over the shipped one; without one the shipped theme.
std::string ThemeFolder(const std::string& name) {
  return name.empty() ? std::string(kit::kShippedTheme) : "themes/" + name;
}

bool StartToolkit(LauncherContext& context) {
  ui::UseInstalledBuiltinFonts(context.Startup());
  if (kit::LoadSkinResources(PackSourcesOf(context)) == kit::PackSource::kNone) return false;
  kit::Resources& resources = kit::Resources::Instance();
  resources.SetChannel(context.Startup().channel);
  std::string code = context.SettingsSnapshot().languageCode;
  const std::string theme = ThemeFolder(context.Environment().theme);
  if (!resources.Start("resources/", theme, code)) {
    code = kFallbackLanguage;
    if (!resources.Start("resources/", theme, code)) return false;
  }
  context.SetUiLanguageCode(code);
  ui::LoadLauncherCommonConfig(context);
  return true;
}

PipelineHooks WindowHooks(LauncherContext& context, Relaunch& relaunch) {
  PipelineHooks hooks;
  hooks.refreshResources = [&context](OnceClosure done) {
    auto pending = std::make_shared<OnceClosure>(std::move(done));
    kit::RefreshResources(
        PackSourcesOf(context),
        [&context] {
          ui::LoadLauncherCommonConfig(context);
          context.PostToMainWindow(kMsgLanguageChanged, 0, 0);
        },
        [pending] { std::move(*pending).Run(); });
  };
  hooks.restartLauncher = [&context, &relaunch](bool replaceLauncher) {
    PostTask(kUiThread, [&context, &relaunch, replaceLauncher] {
      relaunch = {true, replaceLauncher};
      context.PostToMainWindow(kMsgExitLauncher, 0, 0);
    });
  };
  return hooks;
}

// The box bookkeeping the game button and the close question read.
void TrackMessageBoxes(LauncherContext& context) {
  ui::SetMessageBoxHooks(
      [&context] {
        context.messageBoxOpen = true;
        context.messageBoxShown = true;
      },
      [&context] {
        context.messageBoxOpen = false;
        context.PostToMainWindow(kMsgRefreshStatus, 0, 0);
      });
}

// The pipeline starts its work once the window's first frame is on the screen, or after
// a while when no frame comes (a window the desktop keeps unmapped).
void ReleasePipelineAfterFirstFrame(kit::Window& window, const PipelinePoster& poster) {
  auto release = [poster] { poster.Post([](Pipeline& pipeline) { pipeline.Release(); }); };
  window.AfterFirstFrame(release);
  QTimer::singleShot(kFirstFrameWaitMs, release);
}

// Shows the main window and runs the UI loop until it has closed.
void RunMainWindow(LauncherContext& context, const PipelinePoster& poster) {
  RepeatingTimer animationTick;
  animationTick.Start(kUiThread, kAnimationTickMicros, RepeatingTimer::kForever,
                      [&context] { context.PostToMainWindow(kMsgAnimationTick, 0, 0); });
  auto* form = new ui::MainForm(context, poster);
  if (!form->Create(nullptr, QStringLiteral("Launcher"))) {
    std::fputs("launcher: the main window's layout cannot be built\n", stderr);
    delete form;
    return;
  }
  form->CenterWindow();
  form->ShowWindow(true);
  ReleasePipelineAfterFirstFrame(*form, poster);
  form->AfterFirstFrame(ui::KeepDesktopEntry);
  QApplication::exec();
  // The closed window deletes itself once the loop has ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int RunWindows(LauncherContext& context) {
  // Kept to the end, so that a second signal (logind follows SIGTERM with SIGHUP) cannot
  // cut the exit work short.
  ui::ExitRequests exitRequests(context);
  ui::BoxPrompter prompter;
  context.SetPrompter(&prompter);
  TrackMessageBoxes(context);
  Relaunch relaunch;
  PipelineHost host(context, WindowHooks(context, relaunch));
  // Without a worker the window still opens; it then offers nothing to run.
  host.Start(/*held=*/true);
  RunMainWindow(context, host.Poster());

  host.Stop();
  // Only now: the worker may ask the player until it has stopped.
  context.SetPrompter(nullptr);
  ui::SetMessageBoxHooks(nullptr, nullptr);
  if (relaunch.wanted) {
    LaunchReplacer(context.BaseFolder(), ExecutablePath(), relaunch.replaceLauncher);
  } else {
    host.FinishExit();
  }
  return 0;
}

// Qt ends the process when it cannot reach a display; say so instead.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int RunInteractive() {
  if (!HasDisplay()) {
    std::fputs("launcher: no display to show the windows on; the interactive run opens no window\n", stderr);
    return 0;
  }
  LauncherContext& context = LauncherContext::Instance();
  context.Initialize();
  context.InstallFonts();
  kit::StartBrowserRuntime(context.BaseFolder());
  static char name[] = "launcher";
  static char* arguments[] = {name, nullptr};
  static int count = 1;
  int code = 0;
  {
    QApplication app(count, arguments);
    // The main window may hide to the tray; only its close ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    kit::UiThread uiThread;
    if (!StartToolkit(context)) {
      std::fputs("launcher: the resource pack cannot be read\n", stderr);
      code = 1;
    } else {
      code = RunWindows(context);
    }
  }
  kit::StopBrowserRuntime();
  return code;
}

}  // namespace vht
