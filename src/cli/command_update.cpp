// vhtctl update and vhtctl predownload: the launcher's own pipeline without windows, on
// a launcher folder whose save/setting.json names the gate. Both run the launcher stage.
// update then runs the game stage as the game button does (--play starts the game at
// the end); predownload looks for the next release once and, when one is offered,
// confirms it as the pre-download panel does (the confirmation dialog is a question,
// --yes agrees) and fetches it to its end. The launcher's questions go to stderr in the
// chosen language and are answered (no, or yes with --yes); progress is drawn as a
// line on a terminal (--progress draws it anywhere) or written as JSON lines (--json).
// The exit codes are kExits below; 1 also when a release is refused that is not signed
// as the deployment asks.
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
    "update --home DIR [--game-path DIR] [--play] [--yes] [--lang CODE] [--rest SECONDS] "
    "[--json] [--progress]   run the launcher's update of the game for the launcher folder DIR";
constexpr char kPreDownloadUsage[] =
    "predownload --home DIR [--yes] [--lang CODE] [--json] [--progress]   "
    "pre-download the next game release offered to the launcher folder DIR";
constexpr char kExits[] =
    "  0    the game is current (update), or the next release is pre-downloaded or none is\n"
    "       offered (predownload)\n"
    "  1    the update or the pre-download failed, or a release was refused as unsigned;\n"
    "       the error's detail line says why\n"
    "  2    bad usage, an unknown language or no launcher folder\n"
    "  130  stopped by SIGINT, SIGTERM or SIGHUP; resume records and the apply list are\n"
    "       kept, and the same command continues\n";

struct Options {
  RunGoal goal = RunGoal::kUpdateGame;
  std::string home;
  std::string gamePath;
  bool play = false;
  bool yes = false;
  std::string language = "en";
  int64_t restSeconds = 0;
  bool json = false;
  bool progress = false;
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
    } else if (a == "--json") {
      options->json = true;
    } else if (a == "--progress") {
      options->progress = true;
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

// How a run ended.
struct Outcome {
  int code;
  std::string text;
};

// Says the outcome on stderr and, with --json, as the final object.
int Report(RunGoal goal, ProgressLine& progress, const Outcome& outcome) {
  progress.Finish(outcome.code, outcome.text);
  std::fprintf(stderr, "vhtctl %s: %s\n", CommandName(goal), outcome.text.c_str());
  return outcome.code;
}

// The UI thread's part: the context, the questions, the run and the stop signals.
Outcome RunOnUiThread(const Options& options, const LanguageTexts& texts, WorkerLoop& loop,
                      ProgressLine& progress) {
  LauncherContext context(options.home, options.home);
  context.Initialize();
  context.SetUiLanguageCode(options.language);
  // Stored as the install-path dialog stores a chosen folder.
  if (!options.gamePath.empty()) context.StoreGamePath(options.gamePath);
  ConsolePrompter prompter(context, texts, progress, options.yes);
  context.SetPrompter(&prompter);
  UpdateRun run(context, loop, progress, options.goal, options.play, options.restSeconds);
  // The running game's questions about the pre-download are answered as the launcher does.
  GameQuestionDesk gameQuestions(context);
  platform::StopSignals signals(
      [&run] { run.Finish(kExitStopped, "stopped; run the same command to continue"); });
  if (!run.Start()) return {kExitFailed, "the worker thread did not start"};
  run.RunUntilFinished();
  run.Stop();
  context.SetPrompter(nullptr);
  if (run.exitCode() != 0 || options.goal == RunGoal::kPreDownload) return {run.exitCode(), run.finalText()};
  return {0, "the game is current, version " + context.Pipeline()->fields.localGameVersion};
}

int RunFor(RunGoal goal, const char* usage, const Args& args) {
  Options options;
  options.goal = goal;
  const bool usable = ParseOptions(args, &options) &&
                      (goal == RunGoal::kUpdateGame || (!options.play && options.restSeconds == 0 &&
                                                        options.gamePath.empty()));
  // A script that asked for JSON gets its final object for a usage error too.
  ProgressLine progress(ChooseProgressStyle(HasFlag(args, "--json"), options.progress));
  if (!usable) return Report(goal, progress, {kExitUsage, std::string("usage: vhtctl ") + usage});
  LanguageTexts texts;
  if (!texts.Load(options.language)) {
    return Report(goal, progress, {kExitUsage, "no language file for " + options.language});
  }
  if (!DirectoryExists(options.home)) {
    return Report(goal, progress, {kExitUsage, "no launcher folder at " + options.home});
  }
  options.home = AbsoluteFolder(options.home);
  if (!options.gamePath.empty()) options.gamePath = AbsoluteFolder(options.gamePath);

  // Messages to the main window and the answers to questions arrive here.
  WorkerLoop loop;
  RegisterThread(kUiThread, &loop);
  const Outcome outcome = RunOnUiThread(options, texts, loop, progress);
  UnregisterThread(kUiThread);
  return Report(goal, progress, outcome);
}

int RunUpdate(const Args& args) { return RunFor(RunGoal::kUpdateGame, kUsage, args); }
int RunPreDownload(const Args& args) { return RunFor(RunGoal::kPreDownload, kPreDownloadUsage, args); }

const VhtctlCommand kCommand("update", kUsage, kExits, &RunUpdate);
const VhtctlCommand kPreDownloadCommand("predownload", kPreDownloadUsage, kExits, &RunPreDownload);

}  // namespace
}  // namespace vht::vhtctl
