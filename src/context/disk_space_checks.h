// The disk-space checks before an installation and an update: the game folder's and
// the launcher's file systems must each have the space free that the work needs (at
// least 4 GiB). Too little space asks the player through the prompt interface; the check
// itself never waits for the answer. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/once_callback.h"
#include "context/launcher_context.h"

namespace vht {

inline constexpr int64_t kRequiredFreeBytes = int64_t{1} << 32;

// " 4.00G": the need as the boxes show it ("%5.2fG").
std::string NeedText(int64_t bytes);

// Before an installation: too little space shows "STRING_ERROR_NEED_DISKSPACE" with a
// single confirm button and returns false. `completion` runs only when a box is shown.
bool CheckInstallSpace(LauncherContext& context, OnceCallback<void(int)> completion);

// Before an update that needs `neededBytes` (downloads plus the largest patched file's
// old and new copy; the 4 GiB floor applies when it is smaller): too little space asks
// "STRING_ERROR_NEED_DISKSPACE_R" with cancel and continue and returns false;
// `completion` then gets 1 for continue.
bool CheckUpdateSpace(LauncherContext& context, int64_t neededBytes,
                      OnceCallback<void(int)> completion);

}  // namespace vht
