// What the tests of the main window set up before they open it: the offscreen
// application with smooth text, the launcher's own resource pack, a runtime folder of
// the test's for the endpoints and locks, the toolkit's UI thread, and a launcher context
// with default settings. Test thread, which is the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "context/launcher_context.h"
#include "context/local_files.h"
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

// A launcher context on `folder`/launcher with default user settings, asking the player
// through `prompter`.
inline std::unique_ptr<LauncherContext> MakeLauncherContext(const std::string& folder, Prompter* prompter) {
  const std::string launcher = JoinPath(folder, "launcher");
  CreateDirectoryTree(JoinPath(launcher, "save"));
  WriteFileAtomic(JoinPath(JoinPath(launcher, "save"), kUserSettingsFile), "{}", false);
  auto context = std::make_unique<LauncherContext>(launcher, launcher);
  context->Initialize();
  context->SetPrompter(prompter);
  return context;
}

}  // namespace vht::ui::fixture
