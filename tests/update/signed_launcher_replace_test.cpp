// The replace mode with signed releases: the new launcher executable waiting in the
// update folder takes the launcher's place only when the accepted launcher record (and
// a key of save/setting.json) vouches for its SHA-256 as well as the waiting map for
// its MD5; without "ReleaseKeys" the map alone decides, as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/base64.h"
#include "base/ed25519.h"
#include "base/file_util.h"
#include "base/md5.h"
#include "base/sha256.h"
#include "context/local_files.h"
#include "support/temp_dir.h"
#include "update/launcher_files.h"
#include "update/release_record.h"
#include "update/version_map.h"

namespace vht {
namespace {

const std::string kNew = "launcher 2";

struct ReplaceCase {
  const char* name;
  bool keysNamed;
  std::string recordedBytes;  // what the record says the executable is; empty: no record
  bool signedByPublisher;
  bool installed;
};

TEST(SignedLauncherReplace, TheNewExecutableIsInstalledOnlyWhenTheAcceptedRecordNamesIt) {
  Ed25519KeyPair publisher, stranger;
  ASSERT_TRUE(GenerateEd25519Key(&publisher));
  ASSERT_TRUE(GenerateEd25519Key(&stranger));
  const ReplaceCase cases[] = {
      {"the record names it", true, kNew, true, true},
      {"the record names other bytes", true, "launcher 3", true, false},
      {"the record is signed by another key", true, kNew, false, false},
      {"no record was accepted", true, "", true, false},
      {"no keys: the map decides", false, "launcher 3", true, true},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    home.Write(kLauncherExecutable, "launcher 1");
    home.Write(std::string("update/") + kLauncherExecutable, kNew);
    ASSERT_TRUE(WriteVersionMap(home / kTempLauncherMapFile,
                                {{kLauncherExecutable, {Md5OfBuffer(kNew), static_cast<int64_t>(kNew.size())}}},
                                "2.0"));
    home.Write("save/setting.json",
               c.keysNamed ? R"({"ReleaseKeys": [")" + Base64Encode(publisher.publicKey) + R"("]})" : "{}");
    if (!c.recordedBytes.empty()) {
      ReleaseRecord record{"launcher", "2.0", "1_0_1", "2.0", 2, 1900000000, {}, {}};
      record.files[kLauncherExecutable] = {static_cast<int64_t>(c.recordedBytes.size()),
                                           Md5OfBuffer(c.recordedBytes), Sha256OfBuffer(c.recordedBytes)};
      const std::string body = FormatRecordBody(record);
      std::string signature;
      ASSERT_TRUE(SignEd25519((c.signedByPublisher ? publisher : stranger).privatePem, body, &signature));
      home.Write(kLauncherRecordFile, FormatSignedRecord(body, signature));
    }
    const bool promoted =
        CompleteLauncherUpdate(home.path(), home / (std::string("update/") + kLauncherExecutable),
                               home / kLauncherExecutable);
    EXPECT_EQ(promoted, c.installed);
    EXPECT_EQ(home.Read(kLauncherExecutable), c.installed ? kNew : "launcher 1");
    EXPECT_EQ(ReadMapVersion(home / kLauncherMapFile, ""), c.installed ? "2.0" : "");
  }
}

}  // namespace
}  // namespace vht
