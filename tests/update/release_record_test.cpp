// Signed release records: the parser takes exactly the documented layout, and the
// launcher's check refuses each kind of record a hostile mirror could serve — unsigned
// or signed by another key, rolled back, expired, describing another map — while a key
// rotation (two keys named) and a record equal to the accepted one pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/sha256.h"
#include "support/temp_dir.h"
#include "update/release_record.h"
#include "update/release_trust.h"

namespace vht {
namespace {

// Fixed clock passed as "now" to every check, so expiry never depends on the machine's clock;
// GameRecord expires one hour after it.
constexpr int64_t kNow = 1800000000;
// Lower-case hex digits on purpose: the parser refuses an upper-case MD5 (see the "upper-case md5"
// row).
const std::string kMd5(32, 'e');

// Builds a game record at version 1_0_2 with two files and one patch from 1_0_1. The default
// counter 5 equals the accepted record written in the hostile-record test, so 4 reads as a
// rollback and 5 or 6 pass. The sizes 3 and 5 are the byte lengths of "new" and "level", which the
// digest test relies on.
ReleaseRecord GameRecord(int64_t counter = 5) {
  ReleaseRecord record{"game", "1_0_2", "1_0_2", "1.0.0", counter, kNow + 3600, {}, {}};
  record.files["TARN.exe"] = {3, kMd5, Sha256OfBuffer("new")};
  record.files["data/level.bin"] = {5, kMd5, Sha256OfBuffer("level")};
  record.patches["1_0_1"]["TARN.exe"] = {10, kMd5, Sha256OfBuffer("patch")};
  return record;
}

// Builds the version map a record must match: the version under kVersionKey with size 0, then each
// file's MD5 and size. The SHA-256 is dropped because map entries carry only MD5 and size; tests
// edit copies of this map to make each mismatch.
VersionMap MapOf(const ReleaseRecord& record) {
  VersionMap map{{kVersionKey, {record.version, 0}}};
  for (const auto& [path, file] : record.files) map[path] = {file.md5, file.size};
  return map;
}

class ReleaseRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    // Fresh keys for every test, so a stranger signature passes only when its key is named.
    ASSERT_TRUE(GenerateEd25519Key(&publisher));
    ASSERT_TRUE(GenerateEd25519Key(&stranger));
  }
  // Signs the exact formatted body bytes and wraps them; editing the wrapped text afterwards
  // breaks the signature.
  std::string Signed(const ReleaseRecord& record, const Ed25519KeyPair& key) const {
    const std::string body = FormatRecordBody(record);
    std::string signature;
    EXPECT_TRUE(SignEd25519(key.privatePem, body, &signature));
    return FormatSignedRecord(body, signature);
  }
  // An empty key list means the publisher's key alone. The accepted record at dir/accepted.json
  // supplies the rollback floor, and the record the check writes into `accepted` is discarded.
  TrustVerdict Check(const std::string& text, const VersionMap& map, std::vector<std::string> keys = {}) const {
    if (keys.empty()) keys = {publisher.publicKey};
    RecordExpectation expected{&keys, "game", &map, dir / "accepted.json", kNow};
    SignedRecord accepted;
    return CheckReleaseRecord(text, expected, &accepted);
  }

  Ed25519KeyPair publisher, stranger;
  test::TempDir dir;
};

// Round trip: formatting, signing and parsing give back the same record and the same body bytes. A
// signature counts if any listed key verifies it, and an empty list verifies nothing.
TEST_F(ReleaseRecordTest, AWrittenRecordParsesBackWithItsExactBody) {
  const ReleaseRecord record = GameRecord();
  const std::string text = Signed(record, publisher);
  SignedRecord parsed;
  std::string error;
  ASSERT_TRUE(ParseSignedRecord(text, &parsed, &error)) << error;
  EXPECT_EQ(parsed.record, record);
  EXPECT_EQ(parsed.body, FormatRecordBody(record));
  EXPECT_TRUE(IsSignedByAnyOf(parsed, {stranger.publicKey, publisher.publicKey}));
  EXPECT_FALSE(IsSignedByAnyOf(parsed, {stranger.publicKey}));
  EXPECT_FALSE(IsSignedByAnyOf(parsed, {}));
}

// Each row edits the body of a good record (as JSON) and must be refused by the parser.
struct MalformedCase {
  const char* name;
  // Mutates the parsed JSON body in place.
  std::function<void(Json::Value&)> edit;
  // Text that must appear somewhere in the parser's error message.
  const char* reason;
};

TEST_F(ReleaseRecordTest, TheParserRefusesEveryDeviationFromTheLayout) {
  const MalformedCase cases[] = {
      {"format 2", [](Json::Value& b) { b["format"] = 2; }, "unknown format"},
      {"no counter", [](Json::Value& b) { b.removeMember("counter"); }, "\"counter\""},
      {"negative counter", [](Json::Value& b) { b["counter"] = -1; }, "negative counter"},
      {"counter as text", [](Json::Value& b) { b["counter"] = "7"; }, "\"counter\""},
      {"unknown product", [](Json::Value& b) { b["product"] = "tools"; }, "unknown product"},
      {"version with a slash", [](Json::Value& b) { b["version"] = "../1_0_2"; }, "no version text"},
      {"path climbing out", [](Json::Value& b) { b["files"]["../evil"] = b["files"]["TARN.exe"]; }, "outside"},
      {"absolute path", [](Json::Value& b) { b["files"]["/etc/passwd"] = b["files"]["TARN.exe"]; }, "outside"},
      {"short sha256", [](Json::Value& b) { b["files"]["TARN.exe"]["sha256"] = "abc"; }, "digest"},
      {"upper-case md5",
       [](Json::Value& b) { b["files"]["TARN.exe"]["md5"] = std::string(32, 'E'); }, "digest"},
      {"size above 1 TiB",
       [](Json::Value& b) { b["files"]["TARN.exe"]["size"] = Json::Int64(int64_t{1} << 41); }, "impossible size"},
      {"files as a list", [](Json::Value& b) { b["files"] = Json::Value(Json::arrayValue); }, "\"files\""},
      {"patch folder climbing out", [](Json::Value& b) { b["patches"][".."] = Json::Value(Json::objectValue); },
       "patch folder"},
  };
  for (const MalformedCase& c : cases) {
    Json::Value body;
    // Each row starts from a fresh good body, so the edits never add up.
    ASSERT_TRUE(ParseJson(FormatRecordBody(GameRecord()), &body));
    c.edit(body);
    // The signature is garbage but 64 bytes long, the Ed25519 signature length, so the body edit
    // is the only thing that can make the parser refuse.
    const std::string text = FormatSignedRecord(WriteJson(body), std::string(64, 'x'));
    SignedRecord parsed;
    std::string error;
    EXPECT_FALSE(ParseSignedRecord(text, &parsed, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // The envelope itself.
  const std::string body = FormatRecordBody(GameRecord());
  // Envelope cases: text that is not JSON, a body that is not a string, a 63-byte signature (one
  // byte short of Ed25519's 64), and no signature field at all.
  for (const std::string& text :
       {std::string("not json"), std::string("{\"body\": 1, \"signature\": \"\"}"),
        "{\"body\": " + WriteJson(Json::Value(body)) + ", \"signature\": \"" + Base64Encode(std::string(63, 'x')) +
            "\"}",
        "{\"body\": " + WriteJson(Json::Value(body)) + "}"}) {
    SignedRecord parsed;
    std::string error;
    EXPECT_FALSE(ParseSignedRecord(text, &parsed, &error)) << text.substr(0, 60);
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(ReleaseRecordTest, TheCheckRefusesEachHostileRecordWithItsCode) {
  // Accepted record at counter 5, signed by the publisher: the floor for the counter checks below.
  ASSERT_TRUE(WriteFileAtomic(dir / "accepted.json", Signed(GameRecord(5), publisher)));
  const VersionMap map = MapOf(GameRecord());
  VersionMap swappedSize = map;
  // Same MD5 as the record, but a size of 4 where the record says 3.
  swappedSize["TARN.exe"].size = 4;
  VersionMap extraFile = map;
  extraFile["extra.dll"] = {kMd5, 1};
  VersionMap missingFile = map;
  missingFile.erase("data/level.bin");
  ReleaseRecord expired = GameRecord();
  // Expiry equal to now is refused, so a record is already expired at its own expiry second.
  expired.expires = kNow;
  ReleaseRecord launcher = GameRecord();
  launcher.product = "launcher";
  std::string tampered = Signed(GameRecord(), publisher);
  // Swaps the first occurrence of the version text in the signed output; the JSON stays valid, so
  // only the signature can catch it.
  tampered.replace(tampered.find("1_0_2"), 5, "1_0_3");
  struct Case {
    const char* name;
    std::string text;
    VersionMap map;
    int32_t code;
  };
  // Counter 5 equals the floor and passes, 6 passes, and 4 is a rollback. The stranger row uses
  // counter 6, so its key is the only thing that differs from an accepted case.
  const Case cases[] = {
      {"the same record again", Signed(GameRecord(5), publisher), map, kTrustOk},
      {"a newer counter", Signed(GameRecord(6), publisher), map, kTrustOk},
      {"not a record", "<html>", map, kTrustRecordMissing},
      {"signed by another key", Signed(GameRecord(6), stranger), map, kTrustBadSignature},
      {"body edited after signing", tampered, map, kTrustBadSignature},
      {"an older counter", Signed(GameRecord(4), publisher), map, kTrustRollback},
      {"expired", Signed(expired, publisher), map, kTrustExpired},
      {"the launcher's record", Signed(launcher, publisher), map, kTrustMismatch},
      {"a map of another version", Signed(GameRecord(), publisher), MapOf([] {
         // Same files, only the version entry differs.
         ReleaseRecord other = GameRecord();
         other.version = "1_0_1";
         return other;
       }()),
       kTrustMismatch},
      {"a map with another size", Signed(GameRecord(), publisher), swappedSize, kTrustMismatch},
      {"a map with an extra file", Signed(GameRecord(), publisher), extraFile, kTrustMismatch},
      {"a map lacking a file", Signed(GameRecord(), publisher), missingFile, kTrustMismatch},
  };
  for (const Case& c : cases) {
    const TrustVerdict verdict = Check(c.text, c.map);
    EXPECT_EQ(verdict.code, c.code) << c.name << ": " << verdict.text;
    // ok() must agree with the code for every row.
    EXPECT_EQ(verdict.ok(), c.code == kTrustOk) << c.name;
    // Every refusal code must map to a message key the launcher can show.
    if (c.code != kTrustOk) EXPECT_FALSE(RefusalMessageKey(c.code).empty()) << c.name;
  }
}

TEST_F(ReleaseRecordTest, KeyRotationAcceptsEitherKeyAndAnUnreadableAcceptedRecordSetsNoFloor) {
  const VersionMap map = MapOf(GameRecord());
  // With both keys named, a record signed by either key passes.
  EXPECT_TRUE(Check(Signed(GameRecord(), stranger), map, {publisher.publicKey, stranger.publicKey}).ok());
  // An accepted record edited on disk (or signed by a key no longer named) is no floor,
  // but a record the keys signed is.
  ASSERT_TRUE(WriteFileAtomic(dir / "accepted.json", Signed(GameRecord(9), stranger)));
  EXPECT_TRUE(Check(Signed(GameRecord(1), publisher), map).ok());
  EXPECT_EQ(Check(Signed(GameRecord(1), publisher), map, {publisher.publicKey, stranger.publicKey}).code,
            kTrustRollback);
}

TEST_F(ReleaseRecordTest, AFileMustHaveTheRecordedSha256AndSize) {
  const ReleaseRecord record = GameRecord();
  // "new" matches both the recorded SHA-256 and the size 3. "NEW" has the same size but a
  // different digest, and is refused with the path as detail. A missing file and a path the record
  // does not list get the same code.
  EXPECT_TRUE(CheckFileDigest(record.files, "TARN.exe", dir.Write("good", "new")).ok());
  const TrustVerdict other = CheckFileDigest(record.files, "TARN.exe", dir.Write("bad", "NEW"));
  EXPECT_EQ(other.code, kTrustFileDigest);
  EXPECT_EQ(other.detail, "TARN.exe");
  EXPECT_EQ(CheckFileDigest(record.files, "TARN.exe", dir / "missing").code, kTrustFileDigest);
  EXPECT_EQ(CheckFileDigest(record.files, "unlisted.bin", dir.Write("unlisted", "new")).code, kTrustFileDigest);
}

TEST(ReleaseKeys, OnlyKeysOf32BytesAreKept) {
  // Only strings that decode from base64 to 32 bytes, the Ed25519 public key length, are kept; a
  // 31-byte key and text that is not base64 are dropped without error.
  const std::string key(32, '\x11');
  EXPECT_EQ(DecodeReleaseKeys({Base64Encode(key), Base64Encode(std::string(31, 'x')), "not base64!"}),
            std::vector<std::string>{key});
}

}  // namespace
}  // namespace vht
