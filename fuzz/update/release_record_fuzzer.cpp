// libFuzzer target over signed release records. A record that parses holds only safe
// paths, sane sizes and well-formed digests, reads back unchanged from the body the
// publisher would write for it, and its signature check (against a fixed key) neither
// crashes nor accepts a record that key never signed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/relative_path.h"
#include "update/release_record.h"

namespace {

using namespace vht;

void CheckFiles(const RecordedFiles& files) {
  for (const auto& [path, file] : files) {
    if (!IsSafeRelativePath(path)) __builtin_trap();
    if (file.size < 0 || file.size > (int64_t{1} << 40)) __builtin_trap();
    if (file.md5.size() != 32 || file.sha256.size() != 64) __builtin_trap();
  }
}

// The body the publisher writes for the record parses back to the same record.
void CheckRoundTrip(const SignedRecord& parsed) {
  SignedRecord again;
  const std::string text = FormatSignedRecord(FormatRecordBody(parsed.record), parsed.signature);
  if (!ParseSignedRecord(text, &again, nullptr) || !(again.record == parsed.record)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SignedRecord parsed;
  std::string error;
  if (!ParseSignedRecord(text, &parsed, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (parsed.signature.size() != 64 || parsed.record.counter < 0) __builtin_trap();
  CheckFiles(parsed.record.files);
  for (const auto& [folder, files] : parsed.record.patches) CheckFiles(files);
  CheckRoundTrip(parsed);
  // A key of zero bytes is no valid point: nothing verifies against it.
  if (IsSignedByAnyOf(parsed, {std::string(32, '\0')})) __builtin_trap();
  return 0;
}
