// The launcher's trust in what it installs when its deployment names release keys
// ("ReleaseKeys" in save/setting.json): a fetched release record must be signed by one
// of them, must not roll back the counter of the record accepted before, must not have
// expired, and must describe the version map it came with; every file must have the
// accepted record's SHA-256 before it is placed. Without keys none of this runs.
// Pure functions on files and values; the worker (and the replace mode) call them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/release_record.h"
#include "update/version_map.h"

namespace vht {

// Refusals; stable numbers, each with its message for the player (RefusalMessageKey).
enum TrustCode : int32_t {
  kTrustOk = 0,
  kTrustRecordMissing = -2401,  // no record came, or it is not a record
  kTrustBadSignature = -2402,   // none of the keys signed it
  kTrustRollback = -2403,       // its counter is below the accepted record's
  kTrustExpired = -2404,        // its expiry has passed
  kTrustMismatch = -2405,       // the version map is not the one it describes
  kTrustFileDigest = -2406,     // a file is not what it names
};

struct TrustVerdict {
  int32_t code = kTrustOk;
  std::string text;    // what failed, for the detail line
  std::string detail;  // the record's or the file's name

  bool ok() const { return code == kTrustOk; }
};

// The language key of a refusal's message; empty for any other code.
std::string RefusalMessageKey(int32_t code);

// The deployment's keys as base64 text, decoded; a key that does not decode to 32 bytes
// is dropped (with no usable key every record is refused).
std::vector<std::string> DecodeReleaseKeys(const std::vector<std::string>& base64Keys);

// What a record is checked against.
struct RecordExpectation {
  const std::vector<std::string>* keys = nullptr;  // raw public keys
  std::string product;                             // "game" or "launcher"
  const VersionMap* map = nullptr;                 // the map the record came with
  std::string acceptedRecordFile;  // the record accepted before, whose counter is the floor
  int64_t nowSeconds = 0;
};

// Checks the fetched record's text; on success `accepted` holds it.
TrustVerdict CheckReleaseRecord(std::string_view text, const RecordExpectation& expected, SignedRecord* accepted);

// Reads the accepted record back (it was checked when it was kept; its signature is
// checked again, so a file edited on disk does not count). False when it is missing.
bool LoadAcceptedRecord(const std::string& path, const std::vector<std::string>& keys, ReleaseRecord* record);

// Whether `file` on disk has the SHA-256 and size that `files` names for `path`.
TrustVerdict CheckFileDigest(const RecordedFiles& files, const std::string& path, const std::string& file);

// Seconds since 1970-01-01 UTC, now.
int64_t NowUnixSeconds();

}  // namespace vht
