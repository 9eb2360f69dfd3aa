// Replacing the launcher's own executable. A running launcher cannot update itself,
// its browser runtime or its fonts in place, so it copies itself to
// "launcher_temp" and starts that copy in the replace mode, which waits for the
// caller to exit, moves the new files into place, optionally starts the launcher
// again and deletes itself. Called on the UI thread at exit or on a restart.
#pragma once

#include <string>

namespace vht {

// Environment entry through which the replacer learns whom to wait for.
inline constexpr char kReplacerCallerVariable[] = "VHT_REPLACER_CALLER";

// Copies the launcher to the replacer and starts it with "replace" and three
// arguments: source and target (the downloaded launcher and the running one, or both
// empty when `replaceLauncher` is false) and `relaunchPath` (may be empty). The
// caller does not wait. `base` is the launcher folder.
bool LaunchReplacer(const std::string& base, const std::string& relaunchPath,
                    bool replaceLauncher);

// Copies the downloaded launcher `source`, which arrives without its executable bit, over
// `target` as an executable: it is executable before it takes the name, so no launcher
// that cannot start ever stands there.
bool InstallLauncher(const std::string& source, const std::string& target);

// The replace mode itself; returns the process's exit code (always 0). Waits for the
// caller's exit (or 4000 ms when it cannot tell who the caller is), copies source over
// target when both are given and applies the browser-runtime and font update lists —
// each file only when its digest is the one the launcher's waiting map names — then
// promotes that map once the launcher folder matches it, starts `relaunch` with no
// arguments when given, and deletes the running executable when it is the temporary copy.
int RunReplaceMode(const std::string& source, const std::string& target,
                   const std::string& relaunch);

}  // namespace vht
