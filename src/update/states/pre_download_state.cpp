/*
 * Runs one pre-download of the next game release as a step machine driven by Update. A positive
 * result makes Update issue the current step's request, 0 waits for an answer or for the file
 * downloads, and Fail moves to kFailed, which Update turns into EndWithFailure. Answers reach
 * OnMemoryLoaded, which advances through GoTo or Fail. With signed releases, a release record is
 * fetched between the map and the comparison with the installed game, routed by recordAsked_. The
 * download phase probes the patch naming, queues every differing file into the release folder and
 * counts remaining_ down. After that, the temporary map is renamed and Conclude updates the panel
 * and the game.
 */
#include "update/states/pre_download_state.h"

#include <algorithm>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"
#include "net/transfer_errors.h"
#include "platform/machine_info.h"
#include "update/content_tree.h"
#include "update/gate.h"
#include "update/pipeline.h"
#include "update/states/pre_download_releases.h"
#include "update/states/request_patch_state.h"
#include "update/version_records.h"

namespace vht {
namespace {

// The state type's number is passed as the request id on every memory, probe and file request of
// this state.
constexpr int32_t kRequestId = static_cast<int32_t>(StateType::kPreDownload);

// The texts the player reads when the next release cannot be pre-downloaded, by the
// version comparison's answer.
std::string VersionRefusal(int32_t comparison) {
  switch (comparison) {
    case -7:
      return "STRING_ERROR_DLC_OUTDATED";
    case -6:
      return "STRING_ERROR_DLC_LAST";
    case -5:
      return "STRING_ERROR_DLC_FIRST";
    default:
      return "PreDlc check failed:" + std::to_string(comparison);
  }
}

bool IsLanguageKey(const std::string& text) { return text.starts_with("STRING_"); }

// The game hears the pre-download's status; delivered on the worker, as every message to
// the game's windows is.
void TellGame(LauncherContext& context, int32_t status) {
  // The task holds a reference to the context's game windows, so the context must outlive it.
  PostTask(kWorkerThread, [&windows = context.gameWindows, status] {
    windows.PostToGameWindows(kMsgPreDownloadState, 0, status);
  });
}

}  // namespace

PreDownloadState::PreDownloadState(Pipeline& pipeline)
    : State(pipeline, StateType::kPreDownload, Stage::kGame) {}

void PreDownloadState::Enter(State* /*previous*/) {
  CreateDirectoryTree(pipeline().context().PreDownloadFolder());
  hasWork_ = false;
  GoTo(kAskPreDownload);
  ShowPreDownloadPage(pipeline(), kPreDownloadPageDownload, 0);
}

void PreDownloadState::GoTo(StepNumber step) {
  step_ = step;
  result = step;
}

void PreDownloadState::Fail(int32_t code, std::string text, std::string detail) {
  step_ = kFailed;
  SetFailure(code, std::move(text), std::move(detail));
}

std::string PreDownloadState::ReleaseFolder() const {
  return PreDownloadReleaseFolder(pipeline().context(), pipeline().context().worker.preDownload.version);
}

int64_t PreDownloadState::MillisUntilNextTick() const {
  // Any other combination returns kNever, leaving the driver to wait for a callback.
  const bool due = result > 0 || RecordDue() || (result < 0 && step_ == kFailed) ||
                   (result == 0 && step_ == kDownload && remaining_ <= 0);
  return due ? 0 : kNever;
}

void PreDownloadState::Update() {
  net::DownloadManager& downloads = pipeline().downloads();
  // The record is asked before the result checks, because TakeReleaseMap leaves result at 0 while
  // the map waits.
  if (RecordDue()) return Request(contentUrls_, kReleaseRecordFile);
  if (result < 0) {
    if (step_ == kFailed) EndWithFailure();
    return;
  }
  if (result == 0) {
    if (step_ == kDownload) FinishWhenDownloaded();
    return;
  }
  switch (step_) {
    case kAskPreDownload:
      return Request(downloads.GateBaseUrls(), BuildPreDownloadPath(platform::PcId()));
    case kAskGate:
      return Request(downloads.GateBaseUrls(), GateUrlsPath());
    case kFetchMap:
      return Request(contentUrls_, kGameMapFile);
    case kFetchPatchList:
      return Request(contentUrls_, BuildPatchPath(pipeline(), Stage::kGame, kPatchListFile));
    case kDownload:
      // A false return means no base URL to probe, which fails the state.
      if (!downloads.ProbeFile(contentUrls_, BuildPatchPath(pipeline(), Stage::kGame, PatchNamingMarker()), "",
                               pipeline().PreDownloadProbeRoute(), kRequestId)) {
        Fail(net::kNoBaseUrl, net::NoBaseUrlText("ProbeFile"), "");
      }
      return;
    case kFinish:
      return Conclude();
    default:
      return;
  }
}

// The answer arrives inside the call.
void PreDownloadState::Request(const std::vector<std::string>& baseUrls, const std::string& path) {
  // result is reset before asking, because the answer may arrive inside DownloadMemory.
  // recordAsked_ marks the request made while a map text waits as the record request.
  result = 0;
  recordAsked_ = !mapText_.empty();
  if (!pipeline().downloads().DownloadMemory(baseUrls, path, "", pipeline().PreDownloadMemoryRoute(), kRequestId)) {
    // Without a base URL, a failed answer is delivered right away through the same path.
    OnMemoryLoaded(net::kNoBaseUrl, path, {}, net::NoBaseUrlText("DownloadMemory"));
  }
}

void PreDownloadState::OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                                      const std::string& message) {
  if (recordAsked_) return OnRecordLoaded(code, url, data, message);
  result = -1;
  if (code < 0) {
    // Only two failures have a fallback. A missing patch list means whole files, and a failed
    // pre-download answer falls back to the gate. Any other failed answer fails the state.
    if (step_ == kFetchPatchList) return GoTo(kDownload);  // whole files then
    if (step_ == kAskPreDownload) return GoTo(kAskGate);
    return Fail(code, "PreDlc Request:" + std::to_string(kFailed) + " Failed:" + message, url);
  }
  switch (step_) {
    case kAskPreDownload:
      return TakeAddresses(data);
    case kAskGate:
      return TakeGateAddresses(data);
    case kFetchMap:
      return TakeReleaseMap(data);
    case kFetchPatchList: {
      VersionMap& patches = pipeline().records()[kPreDownloadPatchRecord];
      if (!ParseVersionMap(std::string(data), &patches, nullptr)) patches.clear();
      return GoTo(kDownload);
    }
    default:
      return Fail(0, "PreDlc Request:" + std::to_string(kFailed) + " Failed: unknown", url);
  }
}

void PreDownloadState::TakeAddresses(std::string_view body) {
  std::vector<std::string> urls;
  std::string error;
  ParsePreDownloadAnswer(body, &urls, &error);
  // An answer without addresses falls back to asking the gate.
  if (urls.empty()) return GoTo(kAskGate);
  contentUrls_ = pipeline().downloads().ContentUrlsFor(urls);
  GoTo(kFetchMap);
}

void PreDownloadState::TakeGateAddresses(std::string_view body) {
  std::vector<std::string> content;
  std::vector<std::string> next;
  std::string error;
  if (!ParseDlcAddresses(body, &content, &next, &error, true)) {
    return Fail(0, "PreDlc parse gate dlcAddr Failed:" + error, std::string(body));
  }
  // Fail with an empty text makes EndWithFailure finish without showing a box.
  if (next.empty()) return Fail(0, "", "");  // nothing to pre-download: ends quietly
  contentUrls_ = pipeline().downloads().ContentUrlsFor(next);
  GoTo(kFetchMap);
}

void PreDownloadState::TakeReleaseMap(std::string_view body) {
  VersionMap& release = pipeline().records()[kRemotePreDownloadRecord];
  release.clear();
  std::string error;
  if (!ParseVersionMap(std::string(body), &release, &error)) {
    return Fail(0, "PreDlc parse remote Failed: :" + error, std::string(body));
  }
  const PipelineFields& fields = pipeline().context().worker;
  const std::string version = VersionOf(release);
  const int32_t comparison = CompareGameVersions(version, fields.localGameVersion, fields.remoteGameVersion);
  // A release that is not newer ends with the refusal text for that comparison result.
  if (comparison != 1) return Fail(0, VersionRefusal(comparison), "");
  if (!SignedReleasesOn(pipeline().context().Environment())) return CompareWithGame(version, body);
  // The body is copied into mapText_. That, together with result 0, lets Update ask for the record
  // on the next tick.
  mapText_ = body;
  result = 0;  // the record is asked for at the next tick
}

void PreDownloadState::OnRecordLoaded(int32_t code, const std::string& url, std::string_view data,
                                      const std::string& message) {
  result = -1;
  recordAsked_ = false;
  // The map text is taken and explicitly cleared, because a moved-from string's contents are
  // unspecified.
  const std::string map = std::move(mapText_);
  mapText_.clear();
  LauncherContext& context = pipeline().context();
  const VersionMap& release = pipeline().records()[kRemotePreDownloadRecord];
  const std::string version = VersionOf(release);
  // A record that was not served fails as missing. Otherwise, AcceptRecordFor judges it against
  // the release map and is given the record's path inside the release folder.
  const TrustVerdict verdict =
      code < 0 ? TrustVerdict{kTrustRecordMissing, "Release record not served:" + message, url}
               : AcceptRecordFor(context, Stage::kGame, data, release,
                                 JoinPath(PreDownloadReleaseFolder(context, version), kReleaseRecordFile));
  if (!verdict.ok()) return Fail(verdict.code, verdict.text, verdict.detail);
  CompareWithGame(version, map);
}

void PreDownloadState::CompareWithGame(const std::string& version, std::string_view body) {
  PreDownloadFields& fields = pipeline().context().worker.preDownload;
  fields.version = version;
  CreateDirectoryTree(ReleaseFolder());
  // The temporary map is written only for a requested pre-download. Its existence is what
  // PreDownloadTempMapExists reports as started.
  if (fields.requested) WriteFileAtomic(JoinPath(ReleaseFolder(), kTempPreDownloadMapFile), body);
  VersionMap& update = pipeline().records()[kUpdatePreDownloadRecord];
  DiffWithInstalledGame(pipeline(), pipeline().records()[kRemotePreDownloadRecord], &update);
  // Nothing differing means the release counts as complete, and Conclude lists its version.
  if (update.empty()) return GoTo(kFinish);
  hasWork_ = true;
  // Work exists but was not requested, so Conclude offers the release.
  if (!fields.requested) return GoTo(kFinish);
  // Any patch list left from the idle chain is dropped. A new one is fetched only with patches
  // enabled and an installed version.
  pipeline().records()[kPreDownloadPatchRecord].clear();
  const PipelineFields& worker = pipeline().context().worker;
  GoTo(worker.remote.patchOption > 0 && !worker.localGameVersion.empty() ? kFetchPatchList : kDownload);
}

void PreDownloadState::OnFileProbed(int32_t code, const std::string& url, bool found,
                                    const std::string& message) {
  if (code < 0) {
    // A probe failure fails the state only if it has not failed already.
    if (result >= 0) Fail(code, message, url);
    return;
  }
  // The probe's answer picks the patch extension used for the files queued next.
  pipeline().flags().patchExtension = found ? kPatchExtension : ".qbdiff";
  StartJobs();
}

// Every differing file of the release goes into its folder: a patch from the installed
// version where the patch list has one, else the whole file.
void PreDownloadState::StartJobs() {
  Pipeline& p = pipeline();
  net::TransferEngine& transfers = p.transfers();
  // Earlier pre-download jobs are cancelled before the new ones are queued.
  transfers.CancelAll(net::JobMode::kPreDownload);
  result = 0;
  transfers.ResetSpeedStats();
  const VersionMap& update = p.records()[kUpdatePreDownloadRecord];
  const VersionMap* patches = PreDownloadPatches(p);
  const FetchTarget target{contentUrls_, ReleaseFolder(), kRequestId, p.PreDownloadFileRoute(),
                           p.PreDownloadSpeedRoute()};
  // Counted before queuing: a file may finish inside the call.
  remaining_ = static_cast<int32_t>(update.size());
  // signed_ learns where the record lies and which folder is checked, before any file can arrive.
  signed_.Start(p.context().Environment(), JoinPath(target.folder, kReleaseRecordFile), target.folder);
  QueueFilesToFetch(p, Stage::kGame, update, patches, target, [this](const std::string& path, const FileToFetch& file) {
    signed_.Expect(path, file);
    return false;
  });
  ShowPreDownloadPage(p, kPreDownloadPageDownload, 1);
  TellGame(p.context(), kGameStatusDownloading);
}

void PreDownloadState::OnFileDownloaded(int32_t code, const std::string& remotePath,
                                        const std::string& message) {
  // Only successful arrivals are checked against the record. For example, with 3 files where two
  // arrive and one fails, remaining_ ends at 1 and the step is kFailed, so Update ends with
  // failure.
  const TrustVerdict verdict = code >= 0 ? signed_.OnArrived(remotePath) : TrustVerdict{};
  if (code >= 0) {
    --remaining_;
  } else if (result >= 0) {
    Fail(code, message, remotePath);
  }
  if (!verdict.ok() && result >= 0) Fail(verdict.code, verdict.text, verdict.detail);
}

void PreDownloadState::OnDownloadSpeed(double bytesPerSecond) {
  pipeline().transfers().AddSpeedSample(bytesPerSecond);
}

// The release's map keeps its temporary name until every file is in its folder.
void PreDownloadState::FinishWhenDownloaded() {
  // Nothing is renamed until every queued file has reported success.
  if (remaining_ > 0) return;
  const std::string temp = JoinPath(ReleaseFolder(), kTempPreDownloadMapFile);
  // After the rename, PreDownloadFinished can load the completed map.
  if (FileExists(temp)) MoveFileOver(temp, JoinPath(ReleaseFolder(), kPreDownloadMapFile));
  hasWork_ = false;
  GoTo(kFinish);
  pipeline().downloads().ReportSpeed("done");
}

void PreDownloadState::Conclude() {
  step_ = kEnded;
  result = 0;
  PreDownloadFields& fields = pipeline().context().worker.preDownload;
  if (hasWork_) {
    ShowPreDownloadPage(pipeline(), kPreDownloadPageOffer, 0);
  } else {
    // The version is added to the list of completed releases once, never duplicated.
    if (std::find(fields.versions.begin(), fields.versions.end(), fields.version) == fields.versions.end()) {
      fields.versions.push_back(fields.version);
    }
    ShowPreDownloadPage(pipeline(), kPreDownloadPageFinished, 0);
    TellGame(pipeline().context(), kGameStatusFinished);
  }
  // The request is consumed whether the release was offered or completed.
  fields.requested = false;
  Finish(Outcome::kSucceeded);
}

// The player reads why, then the state ends; without a text it ends at once.
void PreDownloadState::EndWithFailure() {
  step_ = kEnded;
  ShowPreDownloadPage(pipeline(), kPreDownloadPageNone, 0);
  pipeline().context().worker.preDownload.requested = false;
  // An empty errorText, as from the quiet gate end, finishes without a box.
  if (errorText.empty()) return Finish(Outcome::kFailed);
  const PromptText detail = IsLanguageKey(errorText)
                                ? PromptText::Key(errorText)
                                : PromptText::Literal(ErrorLine());
  ShowErrorWithDetail(detail, "", "STRING_CONFIRM", [](Pipeline& p, bool) {
    // Only the state that showed the box: a pre-download started since goes on.
    if (p.preDownload() != nullptr && p.preDownload()->Step() == kEnded) p.StopPreDownload();
  });
}

void PreDownloadState::StopForUpdate() {
  // Only a running download is held back; at any other step the call does nothing.
  if (step_ != kDownload) return;
  net::DownloadManager& downloads = pipeline().downloads();
  downloads.ReportSpeed("pause");
  downloads.Transfers().CancelAll(net::JobMode::kNormal);
  step_ = kEnded;  // its transfers are gone already
  PreDownloadFields& fields = pipeline().context().worker.preDownload;
  // The request is kept for a later resume unless the player paused it.
  fields.requested = !fields.paused;
  // Page -1 keeps the current page while the code -1 is published.
  ShowPreDownloadPage(pipeline(), -1, -1);
  TellGame(pipeline().context(), kGameStatusHeldBack);
}

void PreDownloadState::Exit(State* /*next*/) {
  // Transfers are cancelled only when the state leaves during its download step.
  if (step_ == kDownload) pipeline().transfers().CancelAll(net::JobMode::kPreDownload);
  step_ = kEnded;
  remaining_ = 0;
  result = 0;
}

}  // namespace vht
