// What the tests of the main window set up before they open it: the offscreen
// application with smooth text, the launcher's own resource pack, a runtime folder of
// the test's for the endpoints and locks, and the toolkit's UI thread. Test thread,
// which is the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "kit/embedded_pack.h"
#include "kit/kit_fixture.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"

namespace vht::ui::fixture {

// Null (and a test failure) when the pack cannot be read.
inline std::unique_ptr<kit::UiThread> StartLauncherUi(const std::string& runtimeFolder) {
  kit::test::App();
  kit::SetTextAntiAlias(true);
  ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
  CreateDirectoryTree(runtimeFolder);
  const bool packRead =
      kit::LoadSkinResources({"/nonexistent", "/nonexistent", kit::EmbeddedResourcePack()}) != kit::PackSource::kNone;
  EXPECT_TRUE(packRead) << "the launcher's resource pack";
  return packRead ? std::make_unique<kit::UiThread>() : nullptr;
}

}  // namespace vht::ui::fixture
