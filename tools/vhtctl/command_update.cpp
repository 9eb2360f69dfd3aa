// vhtctl update: the launcher's own pipeline without windows, on a launcher folder whose
// save/setting.json names the gate. It runs the launcher stage, then the game stage as
// the game button does (--play starts the game at the end), prints the launcher's
// questions on stderr in the chosen language and answers them (no, or yes with --yes),
// and draws a progress line. Exit 0 when the game stage rests in the idle state, 1 with
// the error's detail line when it ends in the exception state, 2 on bad usage, 130 when
// SIGINT or SIGTERM stopped it (resume records and the apply list are kept).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/worker_loop.h"
#include "command.h"
#include "console_prompter.h"
#include "context/launcher_context.h"
#include "language_texts.h"
#include "progress_line.h"
#include "stop_signals.h"
#include "update_run.h"

namespace vht::vhtctl {
namespace {

constexpr char kUsage[] =
    "update --home DIR [--game-path DIR] [--play] [--yes] [--lang CODE] [--rest SECONDS]   "
    "run the launcher's update of the game for the launcher folder DIR";

struct Options {
  std::string home;
  std::string gamePath;
  bool play = false;
  bool yes = false;
  std::string language = "en";
  int64_t restSeconds = 0;
};

bool ParseSeconds(const std::string& text, int64_t* seconds) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0) return false;
  *seconds = value;
  return true;
}

bool ParseOptions(const Args& args, Options* options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--play") {
      options->play = true;
    } else if (a == "--yes") {
      options->yes = true;
    } else if (!hasValue) {
      return false;
    } else if (a == "--home") {
      options->home = args[++i];
    } else if (a == "--game-path") {
      options->gamePath = args[++i];
    } else if (a == "--lang") {
      options->language = args[++i];
    } else if (a == "--rest") {
      if (!ParseSeconds(args[++i], &options->restSeconds)) return false;
    } else {
      return false;
    }
  }
  return !options->home.empty();
}

// The game is started in its folder and the folders are kept in the settings: both
// must not depend on where vhtctl was started.
std::string AbsoluteFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
  return NormalizeFolder(error ? path : absolute.string(), false);
}

// As the install-path dialog stores a chosen folder.
void SaveGamePath(LauncherContext& context, const std::string& folder) {
  UserSettings edited = context.SettingsSnapshot();
  edited.gamePath = folder;
  context.ApplySettings(edited);
}

int Fail(int code, const std::string& text) {
  std::fprintf(stderr, "vhtctl update: %s\n", text.c_str());
  return code;
}

// The UI thread's part: the context, the questions, the run and the stop signals.
int RunOnUiThread(const Options& options, const LanguageTexts& texts, WorkerLoop& loop) {
  LauncherContext context(options.home, options.home);
  context.Initialize();
  context.SetUiLanguageCode(options.language);
  if (!options.gamePath.empty()) SaveGamePath(context, options.gamePath);
  ProgressLine progress;
  ConsolePrompter prompter(context, texts, progress, options.yes);
  context.SetPrompter(&prompter);
  UpdateRun run(context, loop, progress, options.play, options.restSeconds);
  StopSignals signals([&run](int) {
    run.Finish(kExitStopped, "stopped; run the same command to continue");
  });
  if (!run.Start()) return Fail(kExitFailed, "the worker thread did not start");
  run.RunUntilFinished();
  run.Stop();
  context.SetPrompter(nullptr);
  if (run.exitCode() != 0) return Fail(run.exitCode(), run.finalText());
  std::fprintf(stderr, "vhtctl update: the game is current, version %s\n",
               context.Pipeline()->fields.localGameVersion.c_str());
  return 0;
}

int Run(const Args& args) {
  Options options;
  if (!ParseOptions(args, &options)) return Fail(2, std::string("usage: vhtctl ") + kUsage);
  LanguageTexts texts;
  if (!texts.Load(options.language)) return Fail(2, "no language file for " + options.language);
  if (!DirectoryExists(options.home)) return Fail(2, "no launcher folder at " + options.home);
  options.home = AbsoluteFolder(options.home);
  if (!options.gamePath.empty()) options.gamePath = AbsoluteFolder(options.gamePath);

  // Messages to the main window and the answers to questions arrive here.
  WorkerLoop loop;
  RegisterThread(kUiThread, &loop);
  const int code = RunOnUiThread(options, texts, loop);
  UnregisterThread(kUiThread);
  return code;
}

const VhtctlCommand kCommand("update", kUsage, &Run);

}  // namespace
}  // namespace vht::vhtctl
