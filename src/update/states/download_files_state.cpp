#include "update/states/download_files_state.h"

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"
#include "net/resume_record.h"
#include "update/content_tree.h"
#include "update/pipeline.h"
#include "update/states/pre_download_releases.h"
#include "update/states/request_patch_state.h"
#include "update/version_records.h"

namespace vht {
namespace {

// An apply cut short before it wrote the apply list may have moved a whole file into
// the game folder already; its download is gone from the update folder, but it need not
// be fetched again.
bool IsInPlace(const std::string& file, const VersionEntry& wanted) {
  return FileSize(file) == wanted.size && FileHasMd5(file, wanted.md5);
}

// A record beside `file` that the download manager wrote (not a game file of that name).
bool HasRecord(const std::string& file) {
  return FileExists(net::ResumePath(file)) && !net::IsForeignFileAtResumePath(file);
}

// The pre-download folder of the remote release: a direct child of the pre-download
// folder, named by a version text; empty for any other version.
std::string PreDownloadedReleaseFolder(const LauncherContext& context) {
  const std::string& version = context.worker.remoteGameVersion;
  return IsVersionText(version) ? JoinPath(context.PreDownloadFolder(), version) : std::string();
}

}  // namespace

bool TakeOverPreDownloaded(const std::string& preDownloadFolder, const std::string& updateFolder,
                           const std::string& name, const std::string& md5, bool checkDigest) {
  const std::string source = JoinPath(preDownloadFolder, name);
  const std::string target = JoinPath(updateFolder, name);
  if (!FileExists(source)) return false;
  const bool complete = !HasRecord(source);
  if (FileExists(target)) {
    // The target's own partial download of this digest goes on; the source is only
    // better when it is complete.
    if (net::HasResumeFile(target, md5) && !complete) return false;
    // A target without any record is the download manager's to check.
    if (!net::HasResumeFile(target, md5) && !HasRecord(target)) return false;
    RemoveFile(target);
  }
  CreateParentFolders(target);
  net::DeleteResume(target);
  // The record goes first and leaves the source last: a run cut short anywhere leaves
  // either the source with its record or the target with a record, never a partial
  // file that looks complete.
  const std::string sourceRecord = net::ResumePath(source);
  if (!complete && !CopyFileOver(sourceRecord, net::ResumePath(target))) return false;
  if (!MoveFileOver(source, target)) return false;
  if (!complete) {
    RemoveFile(sourceRecord);
    return false;  // the download resumes from the moved part
  }
  return !checkDigest || FileHasMd5(target, md5);
}

DownloadFilesState::DownloadFilesState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kDownloadFiles, stage) {}

void DownloadFilesState::Enter(State* /*previous*/) {
  if (!IsGame() || !UsesPatches()) return QueueDownloads();
  // The game's executable patch tells which suffix the patches of this server carry;
  // without patches to fetch (a first installation has no version to patch from) the
  // answer would change nothing.
  probing_ = true;
  pipeline().downloads().ProbeFile(pipeline().contentUrls(), BuildPatchPath(pipeline(), GetStage(), PatchNamingMarker()),
                                   "", pipeline().ProbeRoute(), static_cast<int32_t>(GetType()));
}

void DownloadFilesState::OnFileProbed(int32_t code, const std::string& url, bool found,
                                      const std::string& message) {
  if (!probing_) return;
  probing_ = false;
  if (code < 0) return SetFailure(code, message, url);
  pipeline().flags().patchExtension = found ? kPatchExtension : ".qbdiff";
  QueueDownloads();
}

void DownloadFilesState::QueueDownloads() {
  Notify(kMsgRefreshStatus);
  Pipeline& p = pipeline();
  const VersionMap& update = p.records()[IsGame() ? kUpdateGameRecord : kUpdateLauncherRecord];
  const VersionMap& patches = p.records()[IsGame() ? kGamePatchRecord : kLauncherPatchRecord];
  net::TransferEngine& transfers = p.transfers();
  result = 0;
  transfers.CancelAll(net::JobMode::kNormal);
  if (IsGame()) WarnAboutUnfinishedPreDownload();
  transfers.ResetSpeedStats();
  finished_ = 0;
  const VersionMap* patchList = UsesPatches() ? &patches : nullptr;
  const std::string updateFolder = p.context().UpdateFolder();
  const std::string game = p.context().SettingsSnapshot().gamePath;
  const std::string preDownloaded = PreDownloadedReleaseFolder(p.context());
  const bool takeOver = IsGame() && !preDownloaded.empty() && DirectoryExists(preDownloaded);
  const bool checkDigest = p.context().worker.remote.preDlcCheck;
  const FetchTarget target{p.contentUrls(), updateFolder, static_cast<int32_t>(GetType()), p.FileRoute(),
                           p.SpeedRoute()};
  signed_.Start(p.context().Environment(), AcceptedRecordPath(p.context(), GetStage()), updateFolder);
  const QueuedFiles queued =
      QueueFilesToFetch(p, GetStage(), update, patchList, target, [&](const std::string& path, const FileToFetch& file) {
        if (!file.isPatch && IsGame() && IsInPlace(JoinPath(game, path), file.wanted)) return true;
        if (takeOver && TakeOverPreDownloaded(preDownloaded, updateFolder, file.name, file.wanted.md5, checkDigest) &&
            signed_.KeepsTakenOver(path, file)) {
          return true;
        }
        signed_.Expect(path, file);
        return false;
      });
  queued_ = queued.count;
  target_ = {updateFolder, queued.bytes};
}

// The same release is being pre-downloaded but is not complete: the player learns that
// this update fetches it now.
void DownloadFilesState::WarnAboutUnfinishedPreDownload() {
  LauncherContext& context = pipeline().context();
  const std::string folder = PreDownloadedReleaseFolder(context);
  if (folder.empty() || !FileExists(JoinPath(folder, kTempPreDownloadMapFile))) return;
  context.AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Key("STRING_ERROR_DLC_CLOSE"),
                     {}, {}, PromptText::Key("STRING_CONFIRM")},
                    [poster = pipeline().Poster()](int) {
                      poster.Post([](Pipeline& p) { ShowPreDownloadPage(p, kPreDownloadPageNone, 0); });
                    });
}

void DownloadFilesState::OnFileDownloaded(int32_t code, const std::string& remotePath,
                                          const std::string& message) {
  if (code < 0) return SetFailure(code, message, remotePath);  // the last failure wins
  const TrustVerdict verdict = signed_.OnArrived(remotePath);
  if (!verdict.ok()) return SetFailure(verdict.code, verdict.text, verdict.detail);
  ++finished_;
}

bool DownloadFilesState::UsesPatches() const {
  const VersionMap& patches = pipeline().records()[IsGame() ? kGamePatchRecord : kLauncherPatchRecord];
  return pipeline().context().worker.remote.patchOption > 0 && !patches.empty();
}

int64_t DownloadFilesState::MillisUntilNextTick() const {
  return result < 0 || (!probing_ && finished_ >= queued_) ? 0 : kNever;
}

void DownloadFilesState::Update() {
  if (IsRefused()) return FinishRefused();
  if (result < 0) return Finish(Outcome::kFailed);
  if (probing_ || finished_ < queued_) return;
  ReportFinished();
  Finish(Outcome::kSucceeded);
}

void DownloadFilesState::ReportFinished() {
  net::DownloadManager& downloads = pipeline().downloads();
  downloads.ReportSpeed("done");
  if (!IsGame()) return;
  if (pipeline().context().DownloadLogSnapshot().firstInstall) {
    downloads.ReportTransferSummary("17", "download_game_finish", true);
  } else {
    downloads.ReportTransferSummary("22", "update_game_finish", true);
  }
}

// A failed or replaced download leaves its files and resume records for the next run
// but stops fetching now.
void DownloadFilesState::Exit(State* /*next*/) {
  if (finished_ < queued_) pipeline().transfers().CancelAll(net::JobMode::kNormal);
  finished_ = 0;
}

}  // namespace vht
