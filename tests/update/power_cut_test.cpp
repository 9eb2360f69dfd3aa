// The files the launcher keeps across runs, written with the power cut (or the process
// killed) at every step: resume records, the settings file, version maps, the new
// launcher installed over the old one, the apply list, and a patched file staged in the
// update folder. Each must read back whole, old or new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "context/user_settings.h"
#include "base/file_util.h"
#include "net/resume_record.h"
#include "patch/memory_patch_applier.h"
#include "patch/patch_generator.h"
#include "patch/streaming_patch_applier.h"
#include "support/fault_env.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "update/apply_list.h"
#include "update/self_replacement.h"
#include "update/version_map.h"

namespace vht {
namespace {

namespace fs = std::filesystem;

void WriteWithMode(const std::string& path, const std::string& content, fs::perms mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, mode);
}

void ExpectWholeAfterEveryOutage(const test::PowerCutCase& c) {
  for (const auto& torn : test::FindTornStates(c)) ADD_FAILURE() << c.name << ": " << torn;
}

// Each stored file is written once as the old state and once more as the new one.
TEST(PowerCutTest, StoredFilesReadBackOldOrNew) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  auto record = [md5](const std::string& d, int64_t begin) {
    net::SaveResume(d + "/game/data.pak", md5, {{0, begin, 70000000}, {2, 67108864, 70000000}});
  };
  auto settings = [](const std::string& d, const std::string& gamePath) {
    UserSettings values;
    values.gamePath = gamePath;
    values.downloadLimit = true;
    fs::create_directories(d + "/save");
    SaveUserSettings(d + "/save/EnvConfig.json", values);
  };
  auto map = [](const std::string& d, const std::string& version) {
    VersionMap files{{"data.pak", {"0123456789abcdef0123456789abcdef", 70000001}},
                     {"bin/game", {"fedcba9876543210fedcba9876543210", 4096}}};
    fs::create_directories(d + "/update");
    WriteVersionMap(d + "/update/version.json", files, version);
  };
  auto applied = [](const std::string& d, std::vector<std::string> files) {
    fs::create_directories(d + "/update");
    WriteApplyList(d + "/update/apply_list.txt", {"1020304_7_5", std::move(files), "/games/Varnholt Game", "1020304_7_4"});
  };
  const test::PowerCutCase cases[] = {
      {.name = "resume record",
       .file = "game/data.pak.cfg",
       .prepare = [&](const std::string& d) { record(d, 0); },
       .write = [&](const std::string& d) { record(d, 33554432); },
       .durable = false},
      // Installing a finished file flushes the folder, and with it the record's rename.
      {.name = "resume record, then a finished file beside it",
       .file = "game/data.pak.cfg",
       .prepare = [&](const std::string& d) { record(d, 0); },
       .write =
           [&](const std::string& d) {
             record(d, 33554432);
             WriteFileAtomic(d + "/game/other.pak", "finished");
           },
       .durable = false},
      {.name = "settings file",
       .file = "save/EnvConfig.json",
       .prepare = [&](const std::string& d) { settings(d, "/games/old"); },
       .write = [&](const std::string& d) { settings(d, "/games/a new and longer path"); }},
      {.name = "apply list",
       .file = "update/apply_list.txt",
       .prepare = [&](const std::string& d) { applied(d, {"TARN.exe"}); },
       .write = [&](const std::string& d) { applied(d, {"TARN.exe", "TARN_Data/level 1.bin"}); }},
      {.name = "version map",
       .file = "update/version.json",
       .prepare = [&](const std::string& d) { map(d, "1_0_0"); },
       .write = [&](const std::string& d) { map(d, "1020304_7_5"); }},
  };
  for (const auto& c : cases) ExpectWholeAfterEveryOutage(c);
}

TEST(PowerCutTest, NewLauncherIsWholeAndExecutableUnderItsName) {
  ExpectWholeAfterEveryOutage({
      .name = "new launcher over the old one",
      .file = "launcher",
      .prepare =
          [](const std::string& d) {
            WriteWithMode(d + "/launcher", "old launcher", fs::perms::owner_all);
            // A downloaded launcher arrives without its executable bit.
            WriteWithMode(d + "/update/launcher", "new launcher, longer",
                          fs::perms::owner_read | fs::perms::owner_write);
          },
      .write = [](const std::string& d) { InstallLauncher(d + "/update/launcher", d + "/launcher"); },
      .inspect =
          [](const std::string& path, bool) -> std::string {
            auto exec = fs::status(path).permissions() & fs::perms::owner_exec;
            return exec == fs::perms::none ? "is not executable" : "";
          },
  });
}

// A patched file is staged under a temporary name beside its target in the update
// folder and renamed over it; a stale older result waits there. Alone, the new file may
// come back old after a power cut (the next apply patches again); once the apply list
// beside it is written, which flushes that folder, it must be the new one.
TEST(PowerCutTest, StagedPatchedFileIsTheOldOrTheNewOne) {
  const std::string oldFile = test::PseudoRandomBytes(200000, 51);
  std::string newFile = oldFile;
  newFile.replace(70000, 5000, test::PseudoRandomBytes(5000, 52));
  newFile += test::PseudoRandomBytes(30000, 53);
  std::string patchBytes;
  {
    test::TempDir made;
    made.Write("old", oldFile);
    made.Write("new", newFile);
    ASSERT_EQ(patch::MakePatchFile(made / "old", made / "new", made / "patch").code, patch::kMakeOk);
    ASSERT_TRUE(ReadWholeFile(made / "patch", &patchBytes));
  }
  auto prepare = [&](const std::string& d) {
    WriteWithMode(d + "/game/data.bin", oldFile, fs::perms::owner_read | fs::perms::owner_write);
    WriteWithMode(d + "/update/data.bin", "an older result of the patch", fs::perms::owner_read | fs::perms::owner_write);
    WriteWithMode(d + "/update/data.bin.patch", patchBytes, fs::perms::owner_read | fs::perms::owner_write);
  };
  auto streaming = [](const std::string& d) {
    patch::ApplyPatchStreaming(d + "/game/data.bin", d + "/update/data.bin", d + "/update/data.bin.patch");
  };
  auto inMemory = [](const std::string& d) {
    patch::ApplyPatchInMemory(d + "/game/data.bin", d + "/update/data.bin", d + "/update/data.bin.patch");
  };
  auto listed = [](const std::function<void(const std::string&)>& apply) {
    return [apply](const std::string& d) {
      apply(d);
      WriteApplyList(d + "/update/apply_list.txt", {"1020304_7_5", {"data.bin"}, d + "/game", "1020304_7_4"});
    };
  };
  const test::PowerCutCase cases[] = {
      {.name = "streaming apply", .file = "update/data.bin", .prepare = prepare, .write = streaming, .durable = false},
      {.name = "in-memory apply", .file = "update/data.bin", .prepare = prepare, .write = inMemory, .durable = false},
      {.name = "streaming apply, then the apply list",
       .file = "update/data.bin",
       .prepare = prepare,
       .write = listed(streaming)},
      {.name = "in-memory apply, then the apply list",
       .file = "update/data.bin",
       .prepare = prepare,
       .write = listed(inMemory)},
  };
  for (const auto& c : cases) ExpectWholeAfterEveryOutage(c);
}

}  // namespace
}  // namespace vht
