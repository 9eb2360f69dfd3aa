/*
 * Gives pipeline states their shared behaviour: recording a failure, turning it into the error box
 * and a report, ending a state after a signed-release refusal, and small helpers for the gate
 * service and the main window. A failure is set with SetFailure and shown with ShowError or
 * ShowErrorWithDetail. The player's answer is posted back to the worker through the pipeline's
 * poster, so the choice still runs after this state has been replaced.
 */
#include "update/state.h"

#include "context/prompt.h"
#include "net/report_payloads.h"
#include "platform/disk_space.h"
#include "platform/machine_info.h"
#include "update/gate.h"
#include "update/pipeline.h"
#include "update/release_trust.h"

namespace vht {

State::State(Pipeline& pipeline, StateType type, Stage stage)
    : pipeline_(pipeline), type_(type), stage_(stage) {
  // Each new state starts with no error shown; ShowErrorWithDetail sets the flag again.
  pipeline.context().worker.errorShown = false;
}

void State::SetFailure(int32_t code, std::string text, std::string detail) {
  result = -1;
  errorCode = code;
  errorText = std::move(text);
  errorDetail = std::move(detail);
}

std::string ErrorDetailLine(int32_t code, const std::string& text, const std::string& detail) {
  // E.g. code -2403, text "Release counter 5 below 7" and detail "release_record.json" give
  // "-2403", a line feed, then "Release counter 5 below 7(release_record.json)". Code 0 leaves out
  // the number and the line feed.
  std::string line = code != 0 ? std::to_string(code) + "\n" + text : text;
  if (!detail.empty()) line += "(" + detail + ")";
  return line;
}

StateSummary SummaryOf(StateType type, bool isGame, int32_t step) {
  // The ranges rely on the StateType numbering: kPrepare through kApplyUpdate is 1 to 6, so
  // kEnterGame, kException and kPreDownload never count as updating. In the launcher stage every
  // state is busy; in the game stage only the updating ones are.
  const auto between = [type](StateType first, StateType last) { return type >= first && type <= last; };
  StateSummary summary{true, static_cast<int32_t>(type), isGame, step};
  const bool updating = between(StateType::kPrepare, StateType::kApplyUpdate);
  summary.busy = !isGame || updating;
  summary.checking = between(StateType::kPrepare, StateType::kCheckVersion);
  summary.gameUpdating = isGame && updating;
  summary.holdsPreDownload = updating && type != StateType::kRequestPatch;
  return summary;
}

void State::ShowError(const std::string& noKey, const std::string& yesKey,
                      OnceCallback<void(Pipeline&, bool)> onChoice) {
  ShowErrorWithDetail(PromptText::Literal(ErrorLine()), noKey, yesKey,
                      std::move(onChoice));
}

void State::ShowErrorWithDetail(const PromptText& detail, const std::string& noKey, const std::string& yesKey,
                                OnceCallback<void(Pipeline&, bool)> onChoice) {
  net::LauncherEvent event;
  event.actionType = "exception";
  event.printInfo = detail.key.empty() ? detail.literal : detail.key;
  pipeline_.downloads().Reports().ReportLauncher(event, true);
  pipeline_.context().worker.errorShown = true;
  // A signed-release refusal says in its own words what was refused; other failures
  // name what the player can act on.
  const std::string refusalKey = RefusalMessageKey(errorCode);
  const WriteTarget target = FailureTarget();
  // Disk space is queried only when the state names a target folder and the failure is not a
  // refusal; otherwise free is -1.
  const int64_t free = target.folder.empty() || !refusalKey.empty() ? -1 : platform::FreeDiskSpace(target.folder);
  MessagePrompt prompt{PromptText::Key("STRING_ERROR_NOTICE"),
                       refusalKey.empty() ? FailureMessage({errorCode, errorText, errorDetail, target}, free)
                                          : PromptText::Key(refusalKey),
                       detail,
                       PromptText::Key(noKey), PromptText::Key(yesKey)};
  // The answer comes on the prompter's thread; the choice runs on the worker.
  pipeline_.context().AskPlayer(
      prompt, [poster = pipeline_.Poster(), onChoice = std::move(onChoice)](int answer) mutable {
        // The move-only callback is held through a shared_ptr so the posted closure can capture it
        // by copy. An answer of 1 means the yes button.
        auto choice = std::make_shared<OnceCallback<void(Pipeline&, bool)>>(std::move(onChoice));
        poster.Post([choice, yes = answer == 1](Pipeline& p) { std::move(*choice).Run(p, yes); });
      });
}

// A failure counts as a refusal only when its code has a refusal message key.
bool State::IsRefused() const { return result < 0 && !RefusalMessageKey(errorCode).empty(); }

void State::FinishRefused() {
  if (IsGame()) {
    // Only the game stage stores the detail line in the worker's refusal and shows a one-button
    // box whose choice does nothing. A launcher-stage refusal finishes without a box.
    pipeline_.context().worker.refusal = ErrorDetailLine(errorCode, errorText, errorDetail);
    ShowError("", "STRING_CONFIRM", [](Pipeline&, bool) {});
  }
  Finish(Outcome::kRefused);
}

void State::AskGate(const std::string& path) {
  net::DownloadManager& downloads = pipeline_.downloads();
  // The state's type number goes with the request, because states are known by that number to the
  // transfer routing.
  downloads.DownloadMemory(downloads.GateBaseUrls(), path, "", pipeline_.MemoryRoute(), static_cast<int32_t>(type_));
}

std::string State::GateUrlsPath() const {
  const LauncherContext& context = pipeline_.context();
  // Built from the environment, the locally installed game version and this machine's PC id.
  return BuildGatePath(context.Environment(), context.worker.localGameVersion, platform::PcId());
}

void State::Notify(uint32_t message, uint64_t wParam, int64_t lParam) const {
  pipeline_.context().PostToMainWindow(message, wParam, lParam);
}

}  // namespace vht
