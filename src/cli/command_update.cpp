// vhtctl update and vhtctl predownload: the launcher's own pipeline without windows, on
// a launcher folder whose save/setting.json names the gate. Both run the launcher stage.
// update then runs the game stage as the game button does (--play starts the game at
// the end); predownload looks for the next release once and, when one is offered,
// confirms it as the pre-download panel does (the confirmation dialog is a question,
// --yes agrees) and fetches it to its end. The launcher's questions go to stderr in the
// chosen language and are answered (no, or yes with --yes); a progress line is drawn.
// Exit 0 when the game stage rests in the idle state or the pre-download is complete
// (or nothing is offered), 1 with the error's detail line when the game stage ends in
// the exception state, refused a release that is not signed as the deployment asks, or
// the pre-download fails, 2 on bad usage, 130 when SIGINT,
// SIGTERM or SIGHUP stopped it (resume records and the apply list are kept, and the exit
// work is done as the launcher does it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game_questions.h"
#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/worker_loop.h"
#include "command.h"
#include "console_prompter.h"
#include "context/launcher_context.h"
#include "language_texts.h"
#include "platform/stop_signals.h"
#include "progress_line.h"
#include "update_run.h"

namespace vht::vhtctl {
namespace {

constexpr char kUsage[] =
    "update --home DIR [--game-path DIR] [--play] [--yes] [--lang CODE] [--rest SECONDS]   "
    "run the launcher's update of the game for the launcher folder DIR";
constexpr char kPreDownloadUsage[] =
    "predownload --home DIR [--yes] [--lang CODE]   "
    "pre-download the next game release offered to the launcher folder DIR";

struct Options {
  RunGoal goal = RunGoal::kUpdateGame;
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

const char* CommandName(RunGoal goal) { return goal == RunGoal::kPreDownload ? "predownload" : "update"; }

int Fail(RunGoal goal, int code, const std::string& text) {
  std::fprintf(stderr, "vhtctl %s: %s\n", CommandName(goal), text.c_str());
  return code;
}

// The UI thread's part: the context, the questions, the run and the stop signals.
int RunOnUiThread(const Options& options, const LanguageTexts& texts, WorkerLoop& loop) {
  LauncherContext context(options.home, options.home);
  context.Initialize();
  context.SetUiLanguageCode(options.language);
  // Stored as the install-path dialog stores a chosen folder.
  if (!options.gamePath.empty()) context.StoreGamePath(options.gamePath);
  ProgressLine progress;
  ConsolePrompter prompter(context, texts, progress, options.yes);
  context.SetPrompter(&prompter);
  UpdateRun run(context, loop, progress, options.goal, options.play, options.restSeconds);
  // The running game's questions about the pre-download are answered as the launcher does.
  GameQuestionDesk gameQuestions(context);
  platform::StopSignals signals(
      [&run] { run.Finish(kExitStopped, "stopped; run the same command to continue"); });
  if (!run.Start()) return Fail(options.goal, kExitFailed, "the worker thread did not start");
  run.RunUntilFinished();
  run.Stop();
  context.SetPrompter(nullptr);
  if (run.exitCode() != 0 || options.goal == RunGoal::kPreDownload) {
    return Fail(options.goal, run.exitCode(), run.finalText());
  }
  std::fprintf(stderr, "vhtctl update: the game is current, version %s\n",
               context.Pipeline()->fields.localGameVersion.c_str());
  return 0;
}

int RunFor(RunGoal goal, const char* usage, const Args& args) {
  Options options;
  options.goal = goal;
  const bool usable = ParseOptions(args, &options) &&
                      (goal == RunGoal::kUpdateGame || (!options.play && options.restSeconds == 0 &&
                                                        options.gamePath.empty()));
  if (!usable) return Fail(goal, 2, std::string("usage: vhtctl ") + usage);
  LanguageTexts texts;
  if (!texts.Load(options.language)) return Fail(goal, 2, "no language file for " + options.language);
  if (!DirectoryExists(options.home)) return Fail(goal, 2, "no launcher folder at " + options.home);
  options.home = AbsoluteFolder(options.home);
  if (!options.gamePath.empty()) options.gamePath = AbsoluteFolder(options.gamePath);

  // Messages to the main window and the answers to questions arrive here.
  WorkerLoop loop;
  RegisterThread(kUiThread, &loop);
  const int code = RunOnUiThread(options, texts, loop);
  UnregisterThread(kUiThread);
  return code;
}

int RunUpdate(const Args& args) { return RunFor(RunGoal::kUpdateGame, kUsage, args); }
int RunPreDownload(const Args& args) { return RunFor(RunGoal::kPreDownload, kPreDownloadUsage, args); }

const VhtctlCommand kCommand("update", kUsage, &RunUpdate);
const VhtctlCommand kPreDownloadCommand("predownload", kPreDownloadUsage, &RunPreDownload);

}  // namespace
}  // namespace vht::vhtctl
