// The files the launcher keeps across runs, written with the power cut (or the process
// killed) at every step: resume records, the settings file, version maps and the new
// launcher installed over the old one. Each must read back whole, old or new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fault_env.h"
#include "update/self_replacement.h"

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

}  // namespace
}  // namespace vht
