// Opening the resource pack for the toolkit: a resources.zip beside the launcher wins
// (read through a copy in the update folder, so that an update may replace the
// original meanwhile); otherwise the pack linked into the executable. Also the reload
// the update pipeline asks for after it replaced resources.zip. UI thread, except
// RefreshResources, which any thread may call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/task_runner.h"

namespace vht::kit {

struct PackSources {
  std::string launcherFolder = ".";
  std::string updateFolder = "./update";
  std::string_view embedded;  // the pack linked into the executable
};

enum class PackSource { kNone, kExternal, kEmbedded };

PackSource LoadSkinResources(const PackSources& sources);

// Makes `code` the current language: the skin is read again and open windows take the
// new texts and writing direction. False (and nothing reloaded) when it is current.
bool SwitchLanguage(const std::string& code);

// On the UI thread: LoadSkinResources, the skin reload (global.xml, language), the
// texts of open windows, then `afterReload` (the caller's own tables); then `onDone`
// is posted to the worker thread.
void RefreshResources(PackSources sources, std::function<void()> afterReload, Closure onDone);

}  // namespace vht::kit
