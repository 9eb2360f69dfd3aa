/*
 * Connects the update steps to signed release records. Signing counts as on when the environment
 * lists release keys. AcceptRecordFor verifies a fetched record against the decoded keys, the
 * stage's product name and version map, the stage's kept record path and the current time, and
 * keeps the record only when it passes. SignedFiles loads the kept record once and checks each
 * produced file's digest, finding a patch by its folder below the patch root. SignedDownloads
 * wraps SignedFiles for one download folder: it remembers each expected transfer by remote path
 * and deletes an arrived file that fails.
 */
#include "update/release_guard.h"

#include "base/file_util.h"
#include "update/content_tree.h"

namespace vht {
namespace {

const char* ProductOf(Stage stage) { return stage == Stage::kGame ? "game" : "launcher"; }

TrustVerdict NoRecord(const std::string& recordFile) {
  return {kTrustRecordMissing, "No accepted release record", recordFile};
}

}  // namespace

// An empty key list turns signing off, and then every SignedFiles check returns a passing default
// verdict.
bool SignedReleasesOn(const EnvironmentConfig& environment) { return !environment.releaseKeys.empty(); }

std::string AcceptedRecordPath(LauncherContext& context, Stage stage) {
  return stage == Stage::kGame ? JoinPath(context.SettingsSnapshot().gamePath, kReleaseRecordFile)
                               : JoinPath(context.BaseFolder(), kLauncherRecordFile);
}

TrustVerdict AcceptRecordFor(LauncherContext& context, Stage stage, std::string_view text, const VersionMap& map,
                             const std::string& keepAt) {
  const std::vector<std::string> keys = DecodeReleaseKeys(context.Environment().releaseKeys);
  // The stage's kept record path goes into the expectation so the checker can compare with what
  // the stage accepted before. The fetched text is written to keepAt only after the verdict
  // passes, so a failed check leaves the kept record as it was.
  RecordExpectation expected{&keys, ProductOf(stage), &map, AcceptedRecordPath(context, stage), NowUnixSeconds()};
  SignedRecord accepted;
  TrustVerdict verdict = CheckReleaseRecord(text, expected, &accepted);
  if (!verdict.ok()) return verdict;
  CreateParentFolders(keepAt);
  // A failed write is reported as a missing record, even though the check itself passed.
  if (!WriteFileAtomic(keepAt, text)) return {kTrustRecordMissing, "Release record not kept", keepAt};
  return verdict;
}

void SignedFiles::Load(const EnvironmentConfig& environment, const std::string& recordFile) {
  on_ = SignedReleasesOn(environment);
  recordFile_ = recordFile;
  // With signing off nothing is read and loaded_ stays false. With signing on, a record that
  // cannot be loaded makes every later check fail through NoRecord.
  loaded_ = on_ && LoadAcceptedRecord(recordFile, DecodeReleaseKeys(environment.releaseKeys), &record_);
}

TrustVerdict SignedFiles::CheckFile(const std::string& path, const std::string& file) const {
  if (!on_) return {};
  if (!loaded_) return NoRecord(recordFile_);
  return CheckFileDigest(record_.files, path, file);
}

TrustVerdict SignedFiles::CheckFetched(const std::string& path, const std::string& remotePath, bool isPatch,
                                       const std::string& file) const {
  // Whole files are checked by their local path alone; only patches need the remote path to find
  // the patch set that vouches for them.
  if (!isPatch) return CheckFile(path, file);
  if (!on_) return {};
  if (!loaded_) return NoRecord(recordFile_);
  const std::string root = std::string(kPatchRootFolder) + "/";
  // Example: for remotePath "patchs/1.2/a.dll.patch", end is the slash after "1.2", so folder is
  // "1.2". A path outside the root, or one with no second slash, gives an empty folder name for
  // the lookup.
  const size_t end = remotePath.find('/', root.size());
  const std::string folder = remotePath.starts_with(root) && end != std::string::npos
                                 ? remotePath.substr(root.size(), end - root.size())
                                 : std::string();
  auto patches = record_.patches.find(folder);
  if (patches == record_.patches.end()) return {kTrustFileDigest, "Patch not in the release record:", remotePath};
  TrustVerdict verdict = CheckFileDigest(patches->second, path, file);
  // On failure the detail names the remote patch rather than the local file.
  if (!verdict.ok()) verdict.detail = remotePath;
  return verdict;
}

void SignedDownloads::Start(const EnvironmentConfig& environment, const std::string& recordFile,
                            const std::string& folder) {
  files_.Load(environment, recordFile);
  folder_ = folder;
  expected_.clear();
}

void SignedDownloads::Expect(const std::string& path, const FileToFetch& file) {
  // A second Expect for the same remote path replaces the earlier entry.
  expected_[file.remotePath] = {path, file};
}

TrustVerdict SignedDownloads::OnArrived(const std::string& remotePath) {
  auto expected = expected_.find(remotePath);
  // A remote path never announced with Expect gets a default verdict.
  if (expected == expected_.end()) return {};
  return CheckOrDelete(expected->second.first, expected->second.second);
}

bool SignedDownloads::KeepsTakenOver(const std::string& path, const FileToFetch& file) {
  return CheckOrDelete(path, file).ok();
}

TrustVerdict SignedDownloads::CheckOrDelete(const std::string& path, const FileToFetch& file) {
  const std::string local = JoinPath(folder_, file.name);
  TrustVerdict verdict = files_.CheckFetched(path, file.remotePath, file.isPatch, local);
  // A failing file is removed from the download folder at once, so it cannot be placed later; a
  // passing file stays.
  if (!verdict.ok()) RemoveFile(local);
  return verdict;
}

}  // namespace vht
