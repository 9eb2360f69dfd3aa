// The built-in fonts as the toolkit takes them when the launcher starts: the files the
// start-up installed into the per-user font folder are registered, the skins' logical
// families "system" and "button" are mapped to their faces, and anti-aliasing follows
// the start-up's decision. When the install failed nothing is mapped and text is not
// anti-aliased. UI thread, before the first window.
#pragma once

#include "context/launcher_context.h"

namespace vht::ui {

void UseInstalledBuiltinFonts(const StartupFacts& startup);

}  // namespace vht::ui
