/*
 * Builds one release of a small game folder whose bytes depend only on the release number. Each
 * entry of a table pairs a relative path with a generator of its content. The executable is a copy
 * of a given file plus a trailer, and a notes file named after the release is added last. Because
 * every write is chained with &&, writing stops at the first failure, and the result says whether
 * every file and the chmod succeeded.
 */
#include "support/release_fixture.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/file_util.h"
#include "support/random_bytes.h"

namespace vht::test {
namespace {

constexpr size_t kKiB = 1024;

std::string Overwritten(std::string bytes, size_t offset, const std::string& part) {
  return bytes.replace(offset, part.size(), part);
}

std::string Inserted(std::string bytes, size_t offset, const std::string& part) {
  return bytes.insert(offset, part);
}

struct FixtureFile {
  const char* path;
  std::string (*content)(int release);
};

// For release n, 16 bytes at offset 1000 become the letter 'a'+n%26, so releases 26 apart match. A
// 4 KiB block at 256 KiB comes from seed 100+n. 1000·n bytes are inserted at 100 KiB, for example
// 3000 for release 3, so the file grows by 1000 bytes per release.
const FixtureFile kFiles[] = {
    {"TARN_Data/globalgamemanagers",
     [](int n) { return Overwritten(PseudoRandomBytes(64 * kKiB, 1), 1000, std::string(16, 'a' + n % 26)); }},
    {"TARN_Data/level0",
     [](int n) { return Overwritten(PseudoRandomBytes(1024 * kKiB, 2), 256 * kKiB, PseudoRandomBytes(4 * kKiB, 100 + n)); }},
    {"TARN_Data/sharedassets0.assets",
     [](int n) { return Inserted(PseudoRandomBytes(200 * kKiB, 3), 100 * kKiB, PseudoRandomBytes(1000 * n, 7)); }},
    {"TARN_Data/Resources/unity_default_resources",
     [](int n) {
       char stamp[16];
       // Eight zero-padded digits overwrite the last 8 bytes of the 32 KiB file, for example
       // "00000003" for release 3.
       std::snprintf(stamp, sizeof stamp, "%08d", n);
       return Overwritten(PseudoRandomBytes(32 * kKiB, 4), 32 * kKiB - 8, stamp);
     }},
    {"TARN_Data/StreamingAssets/intro movie.bytes", [](int) { return PseudoRandomBytes(512 * kKiB, 5); }},
    {"TARN_Data/Plugins/x86_64/lib_burst_generated.so", [](int) { return PseudoRandomBytes(96 * kKiB, 6); }},
    {"TARN_Data/empty.txt", [](int) { return std::string(); }},
};

std::string GameExecutable(const std::string& standIn, int release) {
  std::string bytes;
  if (!ReadWholeFile(standIn, &bytes)) bytes = "MZ placeholder for the stand-in game\n";
  // Trailing bytes leave an executable runnable.
  return bytes + "\nstand-in release " + std::to_string(release) + "\n";
}

bool WriteFixtureFile(const std::string& folder, const std::string& path, const std::string& content) {
  std::string full = JoinPath(folder, path);
  CreateParentFolders(full);
  return WriteFileAtomic(full, content, /*durable=*/false);
}

}  // namespace

std::string FixtureGameVersion(int release) { return "1_0_" + std::to_string(release); }

bool WriteGameRelease(const std::string& folder, int release, const std::string& gameExecutable) {
  bool written = WriteFixtureFile(folder, "TARN.exe", GameExecutable(gameExecutable, release)) &&
                 ::chmod(JoinPath(folder, "TARN.exe").c_str(), 0755) == 0;
  for (const FixtureFile& file : kFiles) written = written && WriteFixtureFile(folder, file.path, file.content(release));
  std::string notes = "TARN_Data/release" + std::to_string(release) + ".notes";
  return written && WriteFixtureFile(folder, notes, "Release " + std::to_string(release) + " of the stand-in game.\n");
}

}  // namespace vht::test
