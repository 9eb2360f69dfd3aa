/*
 * Decides whether a fetched release record can be accepted and whether each file matches it.
 * CheckReleaseRecord parses the text, then refuses in a fixed order: unreadable, signed by no key,
 * wrong product, counter below the accepted record's, expired, and last a version map that does
 * not match. Only the first failure's code and message come back. For the rollback floor, the
 * accepted record on disk is reread and re-verified through LoadAcceptedRecord. CheckFileDigest
 * checks a single file against a record's list.
 */
#include "update/release_trust.h"

#include <ctime>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/file_util.h"
#include "base/sha256.h"

namespace vht {
namespace {

TrustVerdict Refuse(int32_t code, std::string text, std::string detail) {
  return {code, std::move(text), std::move(detail)};
}

// Returns -1 when no accepted record can be read or verified. On a first install any counter
// therefore passes, since parsing keeps counters at 0 or above.
int64_t AcceptedCounter(const std::string& path, const std::vector<std::string>& keys) {
  ReleaseRecord accepted;
  return LoadAcceptedRecord(path, keys, &accepted) ? accepted.counter : -1;
}

// The map must list exactly the record's files with their sizes, under its version.
// Digests are not compared here: every file's SHA-256 is, before it is placed.
TrustVerdict CheckMapAgainst(const ReleaseRecord& record, const VersionMap& map) {
  const std::string mapVersion = VersionOf(map);
  if (mapVersion != record.version) {
    return Refuse(kTrustMismatch, "Release record for version " + record.version + ", version map of " + mapVersion,
                  kReleaseRecordFile);
  }
  // Counts the map entries other than the version key. Each of them matched a distinct record
  // path, so equal counts mean both lists hold the same paths. E.g. a map of 3 files against a
  // record of 4 passes the loop and is refused below.
  size_t listed = 0;
  for (const auto& [path, entry] : map) {
    if (path == kVersionKey) continue;
    ++listed;
    auto file = record.files.find(path);
    if (file == record.files.end() || file->second.size != entry.size) {
      return Refuse(kTrustMismatch, "Version map entry not in the release record:", path);
    }
  }
  if (listed != record.files.size()) {
    return Refuse(kTrustMismatch, "Version map lacks files of the release record", kReleaseRecordFile);
  }
  return {};
}

}  // namespace

std::string RefusalMessageKey(int32_t code) {
  // Codes without a refusal key give an empty string; kTrustOk is one of them. State::IsRefused
  // relies on this to tell refusals from other failures.
  switch (code) {
    case kTrustRecordMissing:
      return "STRING_ERROR_RELEASE_MISSING";
    case kTrustBadSignature:
      return "STRING_ERROR_RELEASE_SIGNATURE";
    case kTrustRollback:
      return "STRING_ERROR_RELEASE_ROLLBACK";
    case kTrustExpired:
      return "STRING_ERROR_RELEASE_EXPIRED";
    case kTrustMismatch:
      return "STRING_ERROR_RELEASE_MISMATCH";
    case kTrustFileDigest:
      return "STRING_ERROR_RELEASE_FILE";
    default:
      return {};
  }
}

std::vector<std::string> DecodeReleaseKeys(const std::vector<std::string>& base64Keys) {
  std::vector<std::string> keys;
  for (const std::string& text : base64Keys) {
    std::optional<std::string> key = Base64Decode(text);
    // Keys that fail to decode or are not kEd25519PublicKeyBytes long are skipped silently; the
    // rest keep their order.
    if (key && key->size() == kEd25519PublicKeyBytes) keys.push_back(std::move(*key));
  }
  return keys;
}

TrustVerdict CheckReleaseRecord(std::string_view text, const RecordExpectation& expected, SignedRecord* accepted) {
  std::string error;
  // `accepted` holds whatever was parsed even when a refusal follows, so callers must go by the
  // verdict, not by its contents.
  if (!ParseSignedRecord(text, accepted, &error)) {
    return Refuse(kTrustRecordMissing, "Release record unreadable:" + error, kReleaseRecordFile);
  }
  // expected.keys and expected.map are both dereferenced, so both must be set.
  if (!IsSignedByAnyOf(*accepted, *expected.keys)) {
    return Refuse(kTrustBadSignature, "Release record not signed by a release key", kReleaseRecordFile);
  }
  const ReleaseRecord& record = accepted->record;
  if (record.product != expected.product) {
    return Refuse(kTrustMismatch, "Release record of the " + record.product + ", not the " + expected.product,
                  kReleaseRecordFile);
  }
  const int64_t before = AcceptedCounter(expected.acceptedRecordFile, *expected.keys);
  // Equal counters pass, so fetching the accepted release again is allowed. With 7 accepted, a
  // record with 7 passes and one with 6 is refused.
  if (record.counter < before) {
    return Refuse(kTrustRollback,
                  "Release counter " + std::to_string(record.counter) + " below " + std::to_string(before),
                  kReleaseRecordFile);
  }
  // An expiry equal to now already counts as expired.
  if (record.expires <= expected.nowSeconds) {
    return Refuse(kTrustExpired, "Release record expired at " + std::to_string(record.expires), kReleaseRecordFile);
  }
  return CheckMapAgainst(record, *expected.map);
}

bool LoadAcceptedRecord(const std::string& path, const std::vector<std::string>& keys, ReleaseRecord* record) {
  std::string text;
  SignedRecord accepted;
  // The reason is discarded (null error): a missing, unreadable or unsigned file all count as no
  // accepted record.
  if (!ReadWholeFile(path, &text) || !ParseSignedRecord(text, &accepted, nullptr) ||
      !IsSignedByAnyOf(accepted, keys)) {
    return false;
  }
  *record = std::move(accepted.record);
  return true;
}

TrustVerdict CheckFileDigest(const RecordedFiles& files, const std::string& path, const std::string& file) {
  auto named = files.find(path);
  if (named == files.end()) return Refuse(kTrustFileDigest, "File not in the release record:", path);
  std::string digest;
  int64_t size = 0;
  // A file that cannot be hashed is refused just like one whose size or digest differs.
  if (!Sha256OfFile(file, &digest, &size) || size != named->second.size || digest != named->second.sha256) {
    return Refuse(kTrustFileDigest, "SHA-256 differs from the release record:", path);
  }
  return {};
}

int64_t NowUnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace vht
