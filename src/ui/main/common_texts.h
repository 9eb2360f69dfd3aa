// The launcher's share of the pack's common configuration: the headline texts, the
// links and the link bar's entries in the current language, copied into the
// context's UI fields. UI thread, after the toolkit has loaded a language.
#pragma once

#include "context/launcher_context.h"

namespace vht::ui {

// False (and the fields unchanged) when no common configuration can be read.
bool LoadLauncherCommonConfig(LauncherContext& context);

}  // namespace vht::ui
