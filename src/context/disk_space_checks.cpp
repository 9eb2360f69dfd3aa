/*
 * Checks that the game folder's and the launcher's file systems have enough free space, asking the
 * player through the context's prompts when they do not. Each public check runs CheckFreeSpace on
 * the game path and then on the launcher path, joined by && so the second runs only when the first
 * passed, which keeps the single completion moved into at most one prompt.
 */
#include "context/disk_space_checks.h"

#include <algorithm>
#include <cstdio>

#include "base/file_util.h"
#include "context/local_files.h"
#include "platform/disk_space.h"

namespace vht {
namespace {

// One file system: a failed query tells the player once and lets the work go on;
// too little space asks `question` and stops.
bool CheckFreeSpace(LauncherContext& context, const std::string& path, int64_t needed,
                    const PromptText& question, const std::string& noKey,
                    const std::string& yesKey, OnceCallback<void(int)>* completion) {
  const int64_t free = platform::FreeDiskSpace(path);
  if (free < 0) {
    context.AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"),
                       PromptText::Key("STRING_ERROR_INVALID_DISKSPACE"), {}, {},
                       PromptText::Key("STRING_CONFIRM")},
                      [](int) {});
    // A failed query is not taken as a lack of space: the notice's answer is dropped and the
    // caller goes on.
    return true;
  }
  if (free >= needed) return true;
  // Only this path consumes the completion; an empty noKey leaves the box without a cancel button.
  context.AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"), question, {},
                     noKey.empty() ? PromptText{} : PromptText::Key(noKey), PromptText::Key(yesKey)},
                    std::move(*completion));
  return false;
}

std::string LauncherPath(const LauncherContext& context) {
  return JoinPath(context.ModuleFolder(), kLauncherExecutable);
}

}  // namespace

std::string NeedText(int64_t bytes) {
  char text[32];
  // Divides by 2^30 and pads to five columns: kRequiredFreeBytes, 2^32, gives 4.00 and the text "
  // 4.00G".
  std::snprintf(text, sizeof text, "%5.2fG", static_cast<double>(bytes) / (1 << 30));
  return text;
}

bool CheckInstallSpace(LauncherContext& context, OnceCallback<void(int)> completion) {
  const PromptText question =
      PromptText::Filled("STRING_ERROR_NEED_DISKSPACE", {{"%ls", NeedText(kRequiredFreeBytes)}});
  return CheckFreeSpace(context, context.SettingsSnapshot().gamePath, kRequiredFreeBytes, question,
                        "", "STRING_CONFIRM", &completion) &&
         CheckFreeSpace(context, LauncherPath(context), kRequiredFreeBytes, question, "",
                        "STRING_CONFIRM", &completion);
}

bool CheckUpdateSpace(LauncherContext& context, int64_t neededBytes,
                      OnceCallback<void(int)> completion) {
  // The floor wins for small updates: an update needing 1 GiB still asks for 4 GiB.
  const int64_t needed = std::max(neededBytes, kRequiredFreeBytes);
  // Each question names the mount point of the path being checked, so the box says which file
  // system is short.
  auto question = [&](const std::string& path) {
    return PromptText::Filled("STRING_ERROR_NEED_DISKSPACE_R",
                              {{"{p2}", NeedText(needed)}, {"{p1}", platform::MountPointOf(path)}});
  };
  const std::string game = context.SettingsSnapshot().gamePath;
  const std::string launcher = LauncherPath(context);
  return CheckFreeSpace(context, game, needed, question(game), "STRING_CANCEL",
                        "STRING_DOWNLOAD_CONTINUE", &completion) &&
         CheckFreeSpace(context, launcher, needed, question(launcher), "STRING_CANCEL",
                        "STRING_DOWNLOAD_CONTINUE", &completion);
}

}  // namespace vht
