// The fixture of the settings and install-dialog tests: the real resource pack, a
// launcher context in a temporary folder whose file systems report a chosen free
// space, a window standing in for the main window, and helpers that open, click and
// scroll the dialogs as a player does. UI thread of the test.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "context/disk_space_checks.h"
#include "context/languages.h"
#include "context/launcher_context.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/kit_fixture.h"
#include "kit/list_box.h"
#include "platform/disk_space.h"
#include "support/fixed_space_env.h"
#include "support/temp_dir.h"
#include "ui/box_owner_fixture.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/dialogs/msg_box.h"
#include "ui/settings/setting_form.h"
#include "ui/setup/setup_path_form.h"

namespace vht::ui::fixture {

using kit::test::Click;
using kit::test::Drain;
using kit::test::FindOpenWindow;

inline QString LabelText(kit::Window* window, const char* name) {
  auto* label = window->Find<kit::Label>(name);
  return label ? label->Text() : QStringLiteral("<missing %1>").arg(name);
}

class DialogsTest : public BoxOwnerTest {
 protected:
  void SetUp() override {
    BoxOwnerTest::SetUp();
    if (HasFatalFailure()) return;
    env.freeBytes = int64_t{20} << 30;
    dir.Write("save/EnvConfig.json", R"({"gamePath": ")" + (dir / "game") + R"(", "languageType": 0})");
    context.Initialize();
    context.SetMainWindow([this](uint32_t message, uint64_t, int64_t) { mainMessages.push_back(message); });
    context.SetPrompter(&prompter);
  }

  SettingForm* OpenSettings() {
    OpenSettingForm(*owner, context, PipelinePoster(), [this](bool confirmed) { settingAnswers.push_back(confirmed); });
    SettingForm* form = FindOpenWindow<SettingForm>();
    if (!form) return nullptr;
    QApplication::setActiveWindow(form);  // the edits take the keyboard only in the active window
    form->LayoutNow();
    return form;
  }
  SetupPathForm* OpenSetup() {
    OpenSetupPathForm(*owner, context, PipelinePoster(), [this](int answer) { setupAnswers.push_back(answer); });
    SetupPathForm* form = FindOpenWindow<SetupPathForm>();
    if (form) form->LayoutNow();
    return form;
  }
  // The folder picker open over `window`, answered with `folder` (empty: cancelled).
  static void AnswerPicker(kit::Window* window, const std::string& folder) {
    auto* picker = window->findChild<QFileDialog*>();
    ASSERT_NE(picker, nullptr);
    if (folder.empty()) {
      picker->reject();
    } else {
      picker->setDirectory(QString::fromStdString(folder));
      picker->selectFile(QString::fromStdString(folder));
      static_cast<QDialog*>(picker)->accept();
    }
    Drain();
  }

  test::TempDir dir;
  test::FixedSpaceEnv env;
  ScopedEnvOverride useEnv{&env};
  LauncherContext context{dir.path(), dir.path()};
  BoxPrompter prompter;
  std::vector<uint32_t> mainMessages;
  std::vector<bool> settingAnswers;
  std::vector<int> setupAnswers;
};

inline void FinishScroll(kit::ListBox* pages) {
  for (int i = 0; i < 1000 && pages->Animate(50); ++i) {
  }
}

// Clicks the tab of page `index` and lets the pages scroll there.
inline void ShowPage(SettingForm* form, int index) {
  auto* tabs = form->Find<kit::ListBox>("setting_btns");
  QTest::mouseClick(form, Qt::LeftButton, {}, tabs->ItemAt(index)->Rect().center());
  FinishScroll(form->Find<kit::ListBox>("setting_pages"));
  form->LayoutNow();
}

inline void Choose(kit::Window* window, const char* optionName) {
  auto* option = window->Find<kit::Option>(optionName);
  ASSERT_NE(option, nullptr) << optionName;
  option->Activate();
}

}  // namespace vht::ui::fixture
