// Every test of an executable linked with this runs under the path guard: a change to
// the file system outside the test's temporary folders fails the test that made it.
#include <gtest/gtest.h>

#include "support/path_guard/path_guard.h"

namespace vht::test {
namespace {

class PathGuardEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    InstallPathGuard([](const std::string& what) { ADD_FAILURE() << "path guard: " << what; });
  }
};

const testing::Environment* const kGuard = testing::AddGlobalTestEnvironment(new PathGuardEnvironment);

}  // namespace
}  // namespace vht::test
