/*
 * Filters font file paths down to those fontconfig does not list, by collecting every file of the
 * current configuration into a set and keeping the paths absent from it. Matching is by exact
 * string, so a path spelled differently counts as unlisted.
 */
#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <set>

namespace vht::platform {
namespace {

// Every file of the current configuration: the one the toolkit's font database reads.
std::set<std::string> ListedFontFiles() {
  std::set<std::string> files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  // An empty pattern matches every font; if any object cannot be created the set stays empty and
  // every path is reported unlisted.
  FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
      files.insert(reinterpret_cast<const char*>(file));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return files;
}

}  // namespace

std::vector<std::string> UnlistedFontFiles(const std::vector<std::string>& paths) {
  const std::set<std::string> listed = ListedFontFiles();
  std::vector<std::string> unlisted;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(unlisted),
               [&listed](const std::string& path) { return listed.count(path) == 0; });
  return unlisted;
}

}  // namespace vht::platform
