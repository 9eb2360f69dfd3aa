/*
 * Fetches the stage's version map from the content servers and parses it into the remote record.
 * Without signed releases the map is written at once as the temporary map file. With signed
 * releases its text waits in mapText_ until Update asks for the release record. OnRecordLoaded
 * hands that record to AcceptRecordFor and keeps the map only when the verdict is ok. result is 0
 * while waiting, -1 on failure and 1 once the map is kept.
 */
#include "update/states/request_remote_state.h"

#include "base/file_util.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "update/pipeline.h"
#include "update/release_guard.h"
#include "update/version_records.h"

namespace vht {
namespace {

// Percent of the check bar shown as soon as the map request is sent.
constexpr int kFetchedMapPercent = 95;

}  // namespace

RequestRemoteState::RequestRemoteState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kRequestRemote, stage) {}

std::string RequestRemoteState::TempMapPath() const {
  LauncherContext& context = pipeline().context();
  return IsGame() ? JoinPath(context.SettingsSnapshot().gamePath, kTempGameMapFile)
                  : JoinPath(context.BaseFolder(), kTempLauncherMapFile);
}

void RequestRemoteState::Enter(State* /*previous*/) {
  Notify(kMsgRefreshStatus);
  result = 0;
  pipeline().downloads().DownloadMemory(pipeline().contentUrls(), IsGame() ? kGameMapFile : kLauncherMapFile, "",
                                        pipeline().MemoryRoute(), static_cast<int32_t>(GetType()));
  Notify(kMsgCheckProgress, 0, kFetchedMapPercent);
}

void RequestRemoteState::OnMemoryLoaded(int32_t code, const std::string& url,
                                        std::string_view data, const std::string& message) {
  // recordAsked_ is set only after the map's text was kept, so every answer after that point is
  // the record's.
  if (recordAsked_) return OnRecordLoaded(code, url, data, message);
  // Failure first, so each early return below leaves -1.
  result = -1;
  const bool signedReleases = SignedReleasesOn(pipeline().context().Environment());
  // A mirror that serves no release must not keep the player from the installed game.
  if (code < 0 && signedReleases) return SetFailure(kTrustRecordMissing, "Release not served:" + message, url);
  if (code < 0) return SetFailure(code, "Request Failed:" + message, url);
  VersionMap& remote = pipeline().records()[IsGame() ? kRemoteGameRecord : kRemoteLauncherRecord];
  std::string error;
  if (!ParseVersionMap(std::string(data), &remote, &error)) {
    // With signed releases an unreadable map is reported with the same code as a missing one.
    return SetFailure(signedReleases ? kTrustRecordMissing : 0, "Load Failed:" + error, std::string(data));
  }
  if (!signedReleases) return KeepMap(data);
  // The map counts only with the signed record that describes it, asked for at the
  // next tick.
  result = 0;
  mapText_ = data;
}

void RequestRemoteState::OnRecordLoaded(int32_t code, const std::string& url, std::string_view data,
                                        const std::string& message) {
  result = -1;
  LauncherContext& context = pipeline().context();
  const VersionMap& remote = pipeline().records()[IsGame() ? kRemoteGameRecord : kRemoteLauncherRecord];
  // A record that was not served becomes a failed verdict, so both failures take the same
  // SetFailure path.
  const TrustVerdict verdict =
      code < 0 ? TrustVerdict{kTrustRecordMissing, "Release record not served:" + message, url}
               : AcceptRecordFor(context, GetStage(), data, remote, AcceptedRecordPath(context, GetStage()));
  if (!verdict.ok()) return SetFailure(verdict.code, verdict.text, verdict.detail);
  // The map stays in the remote record from the parse in OnMemoryLoaded; only now is it written as
  // the temporary map.
  KeepMap(mapText_);
}

void RequestRemoteState::KeepMap(std::string_view data) {
  const VersionMap& remote = pipeline().records()[IsGame() ? kRemoteGameRecord : kRemoteLauncherRecord];
  const std::string temp = TempMapPath();
  CreateParentFolders(temp);  // a first installation's game folder does not exist yet
  WriteFileAtomic(temp, data);
  if (IsGame()) {
    PipelineFields& fields = pipeline().context().worker;
    fields.remoteGameVersion = VersionOf(remote);
    // Read back from the written file, so lastRemoteVersion reflects what was stored; the launcher
    // stage records no versions here.
    fields.lastRemoteVersion = ReadMapVersion(temp, "");
  }
  result = 1;
}

void RequestRemoteState::Update() {
  if (RecordDue()) {
    // Set before the request so its answer is routed to OnRecordLoaded and RecordDue turns false;
    // result stays 0 until then.
    recordAsked_ = true;
    pipeline().downloads().DownloadMemory(pipeline().contentUrls(), kReleaseRecordFile, "", pipeline().MemoryRoute(),
                                          static_cast<int32_t>(GetType()));
    return;
  }
  if (result == 0) return;
  // A refusal is checked before the generic finish.
  if (IsRefused()) return FinishRefused();
  Finish(result > 0 ? Outcome::kSucceeded : Outcome::kFailed);
}

}  // namespace vht
