// What the vhtctl tests share: a loopback nginx, a temporary folder whose "run" folder
// is the per-user runtime folder (the game's lock and endpoints of this test only), and
// vhtctl from the build, started with its standard output and error in out.txt and
// err.txt of that folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "support/temp_dir.h"

namespace vht::test {

class VhtctlFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    vhtctl = std::string(build) + "/bin/vhtctl";
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  }

  pid_t StartVhtctl(std::vector<std::string> args) {
    args.insert(args.begin(), vhtctl);
    return SpawnProgram(args, dir / "out.txt", dir / "err.txt");
  }
  // vhtctl with `args` to its end; its exit code.
  int Vhtctl(const std::vector<std::string>& args) { return WaitProgram(StartVhtctl(args)); }
  std::string Errors() const { return dir.Read("err.txt"); }

  NginxServer nginx;
  TempDir dir;
  std::string vhtctl;
};

}  // namespace vht::test
