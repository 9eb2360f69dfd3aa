/*
 * Picks the resource pack and drives reloads. LoadSkinResources gives Resources an archive, trying
 * the external zip (through a copy) before the embedded pack. SwitchLanguage and RefreshResources
 * reload the skin, then update the direction and texts of every open window.
 */
#include "kit/skin_pack.h"

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "kit/resources.h"
#include "kit/window.h"

namespace vht::kit {

PackSource LoadSkinResources(const PackSources& sources) {
  Resources& resources = Resources::Instance();
  const std::string external = JoinPath(sources.launcherFolder, "resources.zip");
  const std::string copy = JoinPath(sources.updateFolder, "tmp_resources.zip");
  // If the copy or the archive fails, the embedded pack is tried next. With kNone, Resources keeps
  // the source it had before.
  if (FileExists(external)) {
    CreateDirectoryTree(sources.updateFolder);
    if (CopyFileOver(external, copy)) {
      if (auto archive = ResourceArchive::FromFile(copy)) {
        resources.UseArchive(std::move(archive));
        return PackSource::kExternal;
      }
    }
  }
  // The embedded bytes are passed as a new std::string, so the archive does not point into the
  // view.
  if (auto archive = ResourceArchive::FromMemory(std::string(sources.embedded))) {
    resources.UseArchive(std::move(archive));
    return PackSource::kEmbedded;
  }
  return PackSource::kNone;
}

namespace {

void RefreshOpenWindows() {
  // The direction is derived once from the current language, then applied to every window in the
  // open list.
  const bool rtl = IsRightToLeftLanguage(Resources::Instance().LanguageCode());
  for (Window* window : Window::OpenWindows()) {
    window->SetRightToLeft(rtl);
    if (window->Root()) window->Root()->RefreshTexts();
  }
}

}  // namespace

bool SwitchLanguage(const std::string& code) {
  if (!Resources::Instance().SwitchLanguage(code)) return false;
  RefreshOpenWindows();
  return true;
}

void RefreshResources(PackSources sources, std::function<void()> afterReload, Closure onDone) {
  // Everything runs as one task on the UI thread; the pack and reload results are not checked, and
  // onDone is posted whatever they return.
  PostTask(kUiThread, [sources = std::move(sources), afterReload = std::move(afterReload),
                       onDone = std::move(onDone)] {
    LoadSkinResources(sources);
    Resources::Instance().Reload();
    RefreshOpenWindows();
    if (afterReload) afterReload();
    PostTask(kWorkerThread, onDone);
  });
}

}  // namespace vht::kit
