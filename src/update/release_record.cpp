/*
 * Turns a release record into stable JSON text and reads a signed record back with strict checks.
 * Writing builds the body with FormatRecordBody, then wraps it with its raw signature in
 * FormatSignedRecord. Reading parses the wrapper, keeps the body's exact text, decodes the
 * signature and only then parses the body through ReadBody, ReadVersions, ReadFiles and ReadFile.
 * These readers share Member and Fail, so each one stops at the first bad member and leaves one
 * reason in `error`. Signature checking is separate, in IsSignedByAnyOf, and runs over the kept
 * body bytes rather than over a re-formatted record.
 */
#include "update/release_record.h"

#include <json/value.h>

#include <algorithm>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/json_util.h"
#include "base/relative_path.h"
#include "update/version_map.h"

namespace vht {
namespace {

// The largest size a listed file may claim, 2^40 bytes (1 TiB); ReadFile refuses sizes above it.
constexpr int64_t kMaxFileSize = int64_t{1} << 40;
constexpr size_t kMd5Digits = 32;
constexpr size_t kSha256Digits = 64;

// True only for exactly `digits` characters of 0-9 and a-f, so a digest in uppercase or one
// character short is refused.
bool IsLowerHex(const std::string& text, size_t digits) {
  return text.size() == digits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Stores the reason only when the caller asked for one (LoadAcceptedRecord passes null), and
// returns false so readers can write `return Fail(...)`.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

Json::Value FilesValue(const RecordedFiles& files) {
  Json::Value object(Json::objectValue);
  // std::map iterates in sorted path order, which keeps the written text the same for the same
  // files.
  for (const auto& [path, file] : files) {
    Json::Value& entry = object[path];
    entry["size"] = Json::Int64(file.size);
    entry["md5"] = file.md5;
    entry["sha256"] = file.sha256;
  }
  return object;
}

// A member that must be there with the right type; `what` names it for the reason.
bool Member(const Json::Value& object, const char* key, bool (Json::Value::*isType)() const,
            const std::string& what, const Json::Value** out, std::string* error) {
  // A non-object has no members, so asking an array or a string for a key fails the same way a
  // missing key does. The message starts with `what`, e.g. a/b.bin: "size" is missing or mistyped.
  const Json::Value* value = object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
  if (value == nullptr || !(value->*isType)()) return Fail(error, what + "\"" + key + "\" is missing or mistyped");
  *out = value;
  return true;
}

bool ReadString(const Json::Value& object, const char* key, std::string* out, std::string* error) {
  const Json::Value* value = nullptr;
  if (!Member(object, key, &Json::Value::isString, "", &value, error)) return false;
  *out = value->asString();
  return true;
}

bool ReadInt64(const Json::Value& object, const char* key, const std::string& what, int64_t* out,
               std::string* error) {
  const Json::Value* value = nullptr;
  if (!Member(object, key, &Json::Value::isInt64, what, &value, error)) return false;
  *out = value->asInt64();
  return true;
}

bool ReadFile(const std::string& path, const Json::Value& value, RecordedFile* file, std::string* error) {
  // The path key itself must pass IsSafeRelativePath and contain no NUL byte, which a JSON string
  // can carry.
  if (!IsSafeRelativePath(path) || path.find('\0') != std::string::npos) {
    return Fail(error, "a path outside the installation: " + path);
  }
  const std::string what = path + ": ";
  if (!value.isObject()) return Fail(error, what + "not an object");
  if (!ReadInt64(value, "size", what, &file->size, error)) return false;
  // Zero is allowed; negatives and anything above kMaxFileSize are refused.
  if (file->size < 0 || file->size > kMaxFileSize) return Fail(error, what + "impossible size");
  const Json::Value* md5 = nullptr;
  const Json::Value* sha256 = nullptr;
  if (!Member(value, "md5", &Json::Value::isString, what, &md5, error) ||
      !Member(value, "sha256", &Json::Value::isString, what, &sha256, error)) {
    return false;
  }
  file->md5 = md5->asString();
  file->sha256 = sha256->asString();
  // Both digests are checked for form only here; CheckFileDigest compares the SHA-256 against the
  // file on disk.
  if (!IsLowerHex(file->md5, kMd5Digits) || !IsLowerHex(file->sha256, kSha256Digits)) {
    return Fail(error, what + "a digest of the wrong form");
  }
  return true;
}

bool ReadFiles(const Json::Value& object, RecordedFiles* files, std::string* error) {
  if (!object.isObject()) return Fail(error, "a file list is not an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    // operator[] creates the entry for the path and ReadFile fills it in place; the first bad file
    // stops the whole list.
    if (!ReadFile(it.name(), *it, &(*files)[it.name()], error)) return false;
  }
  return true;
}

bool ReadVersions(const Json::Value& body, ReleaseRecord* record, std::string* error) {
  if (!ReadString(body, "product", &record->product, error) || !ReadString(body, "version", &record->version, error) ||
      !ReadString(body, "gameVersion", &record->gameVersion, error) ||
      !ReadString(body, "launcherVersion", &record->launcherVersion, error)) {
    return false;
  }
  // Only these two product names are accepted. launcherVersion alone may be empty; the other two
  // must pass IsVersionText.
  if (record->product != "game" && record->product != "launcher") return Fail(error, "an unknown product");
  if (!IsVersionText(record->version) || !IsVersionText(record->gameVersion) ||
      (!record->launcherVersion.empty() && !IsVersionText(record->launcherVersion))) {
    return Fail(error, "a version that is no version text");
  }
  return true;
}

bool ReadBody(std::string_view text, ReleaseRecord* record, std::string* error) {
  Json::Value body;
  std::string parseError;
  if (!ParseJson(text, &body, &parseError)) return Fail(error, "the body is not JSON: " + parseError);
  int64_t format = 0;
  if (!ReadInt64(body, "format", "", &format, error)) return false;
  // The format is checked before any other member, so a body of another format is refused on its
  // number, not on members it may lack.
  if (format != kReleaseRecordFormat) return Fail(error, "an unknown format " + std::to_string(format));
  if (!ReadVersions(body, record, error) || !ReadInt64(body, "counter", "", &record->counter, error) ||
      !ReadInt64(body, "expires", "", &record->expires, error)) {
    return false;
  }
  // Counters are never negative, so the -1 that AcceptedCounter uses for "no accepted record" lies
  // below every valid counter. `expires` gets no range check here.
  if (record->counter < 0) return Fail(error, "a negative counter");
  const Json::Value* files = nullptr;
  const Json::Value* patches = nullptr;
  if (!Member(body, "files", &Json::Value::isObject, "", &files, error) ||
      !Member(body, "patches", &Json::Value::isObject, "", &patches, error) ||
      !ReadFiles(*files, &record->files, error)) {
    return false;
  }
  // Each patch folder name must itself be version text, and its files are read with the same path,
  // size and digest rules as the main list.
  for (auto it = patches->begin(); it != patches->end(); ++it) {
    if (!IsVersionText(it.name())) return Fail(error, "a patch folder that is no version text");
    if (!ReadFiles(*it, &record->patches[it.name()], error)) return false;
  }
  return true;
}

}  // namespace

std::string FormatRecordBody(const ReleaseRecord& record) {
  Json::Value body(Json::objectValue);
  body["format"] = kReleaseRecordFormat;
  body["product"] = record.product;
  body["version"] = record.version;
  body["gameVersion"] = record.gameVersion;
  // Written even when empty; ReadVersions accepts an empty launcherVersion.
  body["launcherVersion"] = record.launcherVersion;
  body["counter"] = Json::Int64(record.counter);
  body["expires"] = Json::Int64(record.expires);
  body["files"] = FilesValue(record.files);
  // Written as an object even when there are no patches, because ReadBody requires this member.
  Json::Value& patches = body["patches"] = Json::Value(Json::objectValue);
  for (const auto& [folder, files] : record.patches) patches[folder] = FilesValue(files);
  return WriteJson(body);
}

std::string FormatSignedRecord(const std::string& body, const std::string& signature) {
  Json::Value root(Json::objectValue);
  root["body"] = body;
  root["signature"] = Base64Encode(signature);
  return WriteJson(root);
}

bool ParseSignedRecord(std::string_view text, SignedRecord* out, std::string* error) {
  Json::Value root;
  std::string parseError;
  if (!ParseJson(text, &root, &parseError)) return Fail(error, "not JSON: " + parseError);
  std::string signature;
  // The body stays a string because the signature covers these exact bytes.
  if (!ReadString(root, "body", &out->body, error) || !ReadString(root, "signature", &signature, error)) return false;
  std::optional<std::string> raw = Base64Decode(signature);
  // Rejects base64 that does not decode and any length other than kEd25519SignatureBytes.
  if (!raw || raw->size() != kEd25519SignatureBytes) return Fail(error, "a signature that is not 64 bytes of base64");
  out->signature = std::move(*raw);
  // Cleared first because ReadFiles adds into the maps; a reused SignedRecord would otherwise
  // merge entries from an earlier parse.
  out->record = {};
  return ReadBody(out->body, &out->record, error);
}

bool IsSignedByAnyOf(const SignedRecord& signedRecord, const std::vector<std::string>& publicKeys) {
  // False for an empty key list. Keys are tried in order until one verifies the signature over the
  // kept body bytes.
  return std::any_of(publicKeys.begin(), publicKeys.end(), [&](const std::string& key) {
    return VerifyEd25519(key, signedRecord.body, signedRecord.signature);
  });
}

}  // namespace vht
