// ResourceArchive holds one zip archive of skin resources in memory and reads its
// entries by path (stored and deflated entries). Used on the UI thread only; owned by
// the toolkit's Resources, which replaces it on reload.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vht::kit {

class ResourceArchive {
 public:
  ~ResourceArchive();
  ResourceArchive(const ResourceArchive&) = delete;
  ResourceArchive& operator=(const ResourceArchive&) = delete;

  // Null when the bytes are not a readable zip archive.
  static std::unique_ptr<ResourceArchive> FromMemory(std::string bytes);
  static std::unique_ptr<ResourceArchive> FromFile(const std::string& path);

  // Reads the entry at `path` ("resources/themes/default/global.xml"); false when the
  // entry is missing or damaged.
  bool Read(std::string_view path, std::string* out) const;
  bool Contains(std::string_view path) const;
  std::vector<std::string> EntryNames() const;

 private:
  ResourceArchive() = default;
  struct Zip;
  std::string bytes_;
  std::unique_ptr<Zip> zip_;
};

}  // namespace vht::kit
