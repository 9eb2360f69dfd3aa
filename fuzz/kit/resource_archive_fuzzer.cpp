// libFuzzer target over the resource archive (the zip pack of skins, languages and
// images): opening it from memory, listing it and reading its first entries.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/resource_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vht::kit::ResourceArchive;
  auto archive = ResourceArchive::FromMemory(std::string(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  const std::vector<std::string> names = archive->EntryNames();
  for (size_t i = 0; i < names.size() && i < 16; ++i) {
    std::string content;
    archive->Contains(names[i]);
    archive->Read(names[i], &content);
  }
  std::string content;
  archive->Read("resources/themes/default/global.xml", &content);
  return 0;
}
