// libFuzzer target over version maps and patch lists, both layouts ({"list": …,
// "version": v} and the servers' flat one). A map that parses must hold only safe paths
// and sane sizes, and must read back unchanged from both written layouts; the reader of
// the bare version and the diff against a local map run on the same text.
#include <cstdint>
#include <string>
#include <vector>

#include "base/relative_path.h"
#include "support/fuzz_files.h"
#include "update/version_map.h"

namespace {

using namespace vht;

void CheckEntries(const VersionMap& map) {
  for (const auto& [path, entry] : map) {
    if (path != kVersionKey && !IsSafeRelativePath(path)) __builtin_trap();
    if (entry.size < 0 || entry.size > (int64_t{1} << 40)) __builtin_trap();
  }
}

// Both written layouts parse back to the entries they were made from.
void CheckRoundTrips(const VersionMap& map) {
  VersionMap files = map;
  files.erase(kVersionKey);
  const std::string version = VersionOf(map);
  VersionMap local, server;
  std::string error;
  if (!ParseVersionMap(FormatVersionMap(files, version), &local, &error)) __builtin_trap();
  if (local != files) __builtin_trap();
  if (!ParseVersionMap(FormatServerVersionMap(files, version), &server, &error)) __builtin_trap();
  VersionMap expected = files;
  expected[kVersionKey] = VersionEntry{version, 0};
  if (server != expected) __builtin_trap();
}

void Diff(const VersionMap& remote) {
  VersionMap local = {{"data/a.pak", {"0123456789abcdef0123456789abcdef", 10}},
                      {"TARN.exe", {"fedcba9876543210fedcba9876543210", 20}}};
  VersionMap update;
  std::vector<std::string> deletions;
  DiffVersionMaps(local, remote, &update, &deletions);
  if (update.count(kVersionKey) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VersionMap map;
  std::string error;
  if (ParseVersionMap(text, &map, &error)) {
    CheckEntries(map);
    CheckRoundTrips(map);
    Diff(map);
    const std::string version = VersionOf(map);
    FormatGameVersion(version);
    CompareGameVersions(version, "1020304_7_5", "1020305_7_5");
  } else if (!map.empty()) {
    __builtin_trap();  // a refused map leaves nothing behind
  }
  static const std::string path = vht::fuzz::ScratchPath("version_map.txt");
  vht::fuzz::WriteBytes(path, text);
  ReadMapVersion(path, "fallback");
  return 0;
}
