/*
 * Builds the content paths of the patch folders and turns a changed file into either its patch or
 * the whole file; QueueFilesToFetch hands those picks to the transfer engine. RequestPatchState
 * loads the stage's patch list into its patch record; result stays 0 while the answer is pending,
 * then -1 on failure or 1 on success. An unreadable list also counts as success, with an empty
 * record. Update then checks the game's disk room and finishes.
 */
#include "update/states/request_patch_state.h"

#include "base/file_util.h"
#include "update/content_tree.h"
#include "update/pipeline.h"
#include "update/update_space.h"
#include "update/version_records.h"

namespace vht {

std::string BuildPatchPath(const Pipeline& pipeline, Stage stage, const std::string& name) {
  const PipelineFields& fields = pipeline.context().worker;
  const bool launcher = stage == Stage::kLauncher;
  // The folder is named after the installed version of the running stage, so a patch always starts
  // from what is on disk.
  const std::string folder =
      PatchFolderName(launcher ? fields.localLauncherVersion : fields.localGameVersion, launcher);
  return std::string(kPatchRootFolder) + "/" + folder + "/" + name;
}

FileToFetch ChooseFileToFetch(Pipeline& pipeline, Stage stage, const std::string& path,
                              const VersionEntry& entry, const VersionMap* patches) {
  // When `patches` is null, the default iterator is never compared, because the null test on the
  // next line returns first.
  auto patch = patches != nullptr ? patches->find(path) : VersionMap::const_iterator();
  // A file the list does not name keeps its own path both locally and remotely, and the map's
  // digest and size.
  if (patches == nullptr || patch == patches->end()) return {path, path, entry, false};
  // The local name carries the patch extension, so the patch is saved beside the file's own name
  // and never over it.
  const std::string name = path + pipeline.flags().patchExtension;
  return {name, BuildPatchPath(pipeline, stage, name), patch->second, true};
}

QueuedFiles QueueFilesToFetch(Pipeline& pipeline, Stage stage, const VersionMap& update, const VersionMap* patches,
                          const FetchTarget& target,
                          const std::function<bool(const std::string& path, const FileToFetch& file)>& alreadyThere) {
  net::TransferEngine& transfers = pipeline.transfers();
  QueuedFiles queued;
  for (const auto& [path, entry] : update) {
    const FileToFetch file = ChooseFileToFetch(pipeline, stage, path, entry, patches);
    // Files that are skipped count toward neither the total count nor the byte total.
    if (alreadyThere && alreadyThere(path, file)) continue;
    ++queued.count;
    // For a patch this adds the patch's size, not the file's, so the job total matches the bytes
    // actually transferred.
    queued.bytes += file.wanted.size;
    transfers.DownloadFile({target.baseUrls, file.remotePath, JoinPath(target.folder, file.name), file.wanted.md5,
                            file.wanted.size, target.requestId, target.onFinished, target.onSpeed});
  }
  // The total is announced even when nothing was queued, for example a zero-byte job when every
  // file was already there.
  transfers.AnnounceJob(queued.bytes);
  return queued;
}

RequestPatchState::RequestPatchState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kRequestPatch, stage) {}

void RequestPatchState::Enter(State* /*previous*/) {
  // Clearing first keeps an earlier pass's list from steering this pass if the new list fails or
  // is empty.
  pipeline().records()[IsGame() ? kGamePatchRecord : kLauncherPatchRecord].clear();
  result = 0;
  pipeline().downloads().DownloadMemory(pipeline().contentUrls(), BuildPatchPath(pipeline(), GetStage(), kPatchListFile),
                                        "", pipeline().MemoryRoute(), static_cast<int32_t>(GetType()));
}

void RequestPatchState::OnMemoryLoaded(int32_t code, const std::string& /*url*/,
                                       std::string_view data, const std::string& /*message*/) {
  // Set before the code check, so a failed request leaves -1.
  result = -1;
  if (code < 0) return;
  VersionMap& patches = pipeline().records()[IsGame() ? kGamePatchRecord : kLauncherPatchRecord];
  // An unparsable list is emptied but still counts as success, so every changed file is then
  // fetched whole.
  if (!ParseVersionMap(std::string(data), &patches, nullptr)) patches.clear();
  result = 1;
}

// Without a list every changed file comes whole; the disks' room is checked for what
// is fetched.
void RequestPatchState::Update() {
  if (result == 0) return;
  // A failed request gives null, and the room check then counts whole files; a game stage may
  // still end with kNoSpace before kFailed is reached.
  const VersionMap* patches = result > 0 ? &pipeline().records()[kGamePatchRecord] : nullptr;
  if (IsGame() && !HasRoomForGameUpdate(pipeline(), patches)) return Finish(Outcome::kNoSpace);
  Finish(result > 0 ? Outcome::kSucceeded : Outcome::kFailed);
}

}  // namespace vht
