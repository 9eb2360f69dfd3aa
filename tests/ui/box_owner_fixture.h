// The base of the box and dialog tests: the real resource pack with the default theme's
// English texts, the toolkit's UI thread and a shown window standing in for the main
// window, which owns the boxes. Test thread, which is the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kit/embedded_pack.h"
#include "kit/kit_fixture.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"
#include "ui/dialogs/box_requests.h"

namespace vht::ui::fixture {

class BoxOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::test::App();
    ASSERT_NE(kit::LoadSkinResources({"/nonexistent", "/nonexistent", kit::EmbeddedResourcePack()}),
              kit::PackSource::kNone);
    ASSERT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", "en"));
    ui_ = std::make_unique<kit::UiThread>();
    owner = new kit::test::OwnerWindow();
    ASSERT_TRUE(owner->Create(nullptr, "owner"));
    owner->show();
    SetBoxMainWindow(owner);
  }
  void TearDown() override {
    SetBoxMainWindow(nullptr);
    for (kit::Window* window : kit::Window::OpenWindows()) window->Close();
    kit::test::Drain();
    ui_.reset();
  }

  kit::test::OwnerWindow* owner = nullptr;

 private:
  std::unique_ptr<kit::UiThread> ui_;
};

}  // namespace vht::ui::fixture
