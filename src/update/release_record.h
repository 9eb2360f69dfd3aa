// Signed release records: what a publisher vouches for in one product's content tree —
// the product's version (and the other product's), every file's size, MD5 and SHA-256,
// every patch's with the release it leads from, a counter that only grows between
// releases, and an expiry. Pure functions on text; any thread.
//
// The file ("release_record.json", beside the product's version map) is a JSON object
// of two strings: "body", the record's own JSON text, and "signature", the base64 of the
// Ed25519 signature over the body's exact bytes. The body:
//   {"format": 1, "product": "game" | "launcher", "version": V, "gameVersion": G,
//    "launcherVersion": L, "counter": N, "expires": UNIX_SECONDS,
//    "files": {path: {"size": S, "md5": M, "sha256": H}, ...},
//    "patches": {patch folder: {path: {"size", "md5", "sha256"}, ...}, ...}}
// Version maps keep their own layout and "md5" fields; old launchers never read this.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vht {

// Served in the product's content folder; kept in the game folder (and, for the
// launcher, in the launcher folder under kLauncherRecordFile) once accepted, so that a
// later run sees a rollback.
inline constexpr char kReleaseRecordFile[] = "release_record.json";
inline constexpr char kLauncherRecordFile[] = "launcher_release_record.json";
inline constexpr int32_t kReleaseRecordFormat = 1;

struct RecordedFile {
  int64_t size = 0;
  std::string md5;     // 32 lowercase hex digits
  std::string sha256;  // 64 lowercase hex digits

  bool operator==(const RecordedFile&) const = default;
};

using RecordedFiles = std::map<std::string, RecordedFile>;

struct ReleaseRecord {
  std::string product;  // "game" or "launcher"
  std::string version;  // the product's own version, as its map says
  std::string gameVersion;
  std::string launcherVersion;  // empty when the tree has no launcher
  int64_t counter = 0;
  int64_t expires = 0;  // seconds since 1970-01-01 UTC
  RecordedFiles files;
  // Patch folder name (below "patchs") → the patches listed there, by the path they make.
  std::map<std::string, RecordedFiles> patches;

  bool operator==(const ReleaseRecord&) const = default;
};

// The signed file as it travels.
struct SignedRecord {
  std::string body;       // exactly the signed bytes
  std::string signature;  // 64 raw bytes
  ReleaseRecord record;
};

// The body's text for `record`: one tab of indentation, keys in order, so the same
// record always gives the same bytes.
std::string FormatRecordBody(const ReleaseRecord& record);
// The file's text for a body and its raw signature.
std::string FormatSignedRecord(const std::string& body, const std::string& signature);

// Reads the file's text. False with the reason in `error` for anything but the layout
// above: not JSON, a missing or mistyped member, a signature that is not 64 bytes of
// strict base64, an unknown format or product, a version that is no version text, a
// path that would leave its folder, a digest of the wrong form, a size that is negative
// or above 1 TiB, a negative counter. The signature is not checked here.
bool ParseSignedRecord(std::string_view text, SignedRecord* out, std::string* error);

// Whether one of `publicKeys` (32 raw bytes each) signed the body.
bool IsSignedByAnyOf(const SignedRecord& signedRecord, const std::vector<std::string>& publicKeys);

}  // namespace vht
