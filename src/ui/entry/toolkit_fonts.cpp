#include "ui/entry/toolkit_fonts.h"

#include <string>
#include <vector>

#include "base/file_util.h"
#include "kit/fonts.h"
#include "platform/user_folders.h"
#include "system/fonts/builtin_fonts.h"

namespace vht::ui {
namespace {

std::vector<kit::FontFile> BuiltinFontFiles() {
  const std::string folder = platform::UserFontFolder();
  std::vector<kit::FontFile> files;
  for (const system::BuiltinFont& font : system::BuiltinFontTable()) {
    files.push_back({JoinPath(folder, font.fileName), font.family, font.bold});
  }
  return files;
}

}  // namespace

void UseInstalledBuiltinFonts(const StartupFacts& startup) {
  // Without the fonts the logical families stay unmapped: every text is drawn in the
  // default family, without anti-aliasing (the start-up left it off).
  if (!startup.fontsInstalled) {
    kit::SetTextAntiAlias(false);
    return;
  }
  kit::UseBuiltinFonts(BuiltinFontFiles(), startup.textAntiAlias);
}

}  // namespace vht::ui
