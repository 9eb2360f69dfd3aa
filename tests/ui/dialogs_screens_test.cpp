// The settings window, the install-path dialog, the language list and the disk-space
// boxes as players of four scripts see them: English, Simplified Chinese, Arabic (right
// to left) and Thai, at 100 % and 200 %. Every shown text must fit its control and be
// drawable with the built-in fonts. The pictures and a contact sheet per language and
// scale stay in <build>/screens/dialogs/ for a person to look at.
#include <cstdlib>

#include "base/file_util.h"
#include "tools/skinpreview/contact_sheet.h"
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/text_fit.h"
#include "ui/dialogs_fixture.h"

namespace vht::ui {
namespace {

using namespace fixture;

constexpr qreal kScales[] = {1.0, 2.0};
constexpr const char* kLanguages[] = {"en", "zh_CN", "ar", "th"};

std::string ScreensFolder() {
  const char* build = std::getenv("VHT_BUILD_DIR");
  return JoinPath(build ? build : ".", "screens/dialogs");
}

// The open language list of the settings window, drawn like a window.
QImage RenderMenu(QMenu* menu, qreal scale) {
  menu->ensurePolished();
  menu->adjustSize();
  QImage image(menu->size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  menu->render(&image);
  return image;
}

class DialogsScreensTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ASSERT_TRUE(skinpreview::SetUpBuiltinFonts());
    CreateDirectoryTree(ScreensFolder());
  }

  // Renders the window at both scales under `name` and checks its texts.
  void Shoot(const std::string& lang, const std::string& name, kit::Window* window) {
    ASSERT_NE(window, nullptr) << name;
    window->LayoutNow();
    for (const std::string& problem : skinpreview::CheckShownTexts(*window)) {
      ADD_FAILURE() << name << " [" << lang << "] " << problem;
    }
    Keep(lang, name, [window](qreal scale) { return window->RenderToImage(scale); });
  }
  void Keep(const std::string& lang, const std::string& name, const std::function<QImage(qreal)>& render) {
    for (int i = 0; i < 2; ++i) {
      QImage image = render(kScales[i]);
      const std::string file = name + "_" + lang + "_x" + std::to_string(int(kScales[i])) + ".png";
      EXPECT_TRUE(skinpreview::SaveImage(image, JoinPath(ScreensFolder(), file)));
      tiles[i].push_back({QString::fromStdString(name), std::move(image)});
    }
  }
  void WriteSheets(const std::string& lang) {
    for (int i = 0; i < 2; ++i) {
      const std::string file = "contact_" + lang + "_x" + std::to_string(int(kScales[i])) + ".png";
      const QImage sheet = skinpreview::ComposeSheet(std::move(tiles[i]), QString::fromStdString("Dialogs — " + lang),
                                                     kScales[i]);
      EXPECT_TRUE(skinpreview::SaveImage(sheet, JoinPath(ScreensFolder(), file)));
      tiles[i].clear();
    }
  }
  void ShootSettings(const std::string& lang) {
    SettingForm* form = OpenSettings();
    Shoot(lang, "setting_general", form);
    auto* combo = form->Find<kit::Combo>("combo_set_language");
    QTest::mouseClick(form, Qt::LeftButton, {}, combo->Rect().center());
    if (auto* menu = form->findChild<QMenu*>()) {
      Keep(lang, "setting_language_list", [menu](qreal scale) { return RenderMenu(menu, scale); });
      menu->close();
    } else {
      ADD_FAILURE() << "the language list did not open";
    }
    // The lower half of the general page: the speed limits with their edits.
    auto* pages = form->Find<kit::ListBox>("setting_pages");
    pages->ScrollTo(pages->ItemAt(1)->Rect().top() - pages->ItemAt(0)->Rect().top() - pages->Rect().height(), false);
    Shoot(lang, "setting_general_limits", form);
    ShowPage(form, 1);
    Shoot(lang, "setting_resources", form);
    ShowPage(form, 2);
    Shoot(lang, "setting_version", form);
    form->Cancel();
    Drain();
  }
  void ShootSetup(const std::string& lang) {
    for (const auto& [name, freeBytes] : {std::pair{"setup_enough_space", int64_t{20} << 30},
                                          std::pair{"setup_too_little_space", int64_t{3} << 29}}) {
      env.freeBytes = freeBytes;
      SetupPathForm* form = OpenSetup();
      Shoot(lang, name, form);
      form->Close();
      Drain();
    }
  }
  void ShootBoxes(const std::string& lang) {
    env.freeBytes = int64_t{3} << 30;
    const std::pair<const char*, std::function<void()>> checks[] = {
        {"box_install_space", [this] { CheckInstallSpace(context, [](int) {}); }},
        {"box_update_space", [this] { CheckUpdateSpace(context, 0, [](int) {}); }},
        // A signed-release refusal as the update pass shows it: its message and detail line.
        {"box_release_refused", [this] {
           context.AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Key("STRING_ERROR_RELEASE_EXPIRED"),
                              PromptText::Literal("-2404\nRelease record expired at 1000(release_record.json)"), {},
                              PromptText::Key("STRING_CONFIRM")},
                             [](int) {});
         }}};
    for (const auto& [name, check] : checks) {
      check();
      Drain();
      MsgBox* box = FindOpenWindow<MsgBox>();
      Shoot(lang, name, box);
      if (box) box->Close();
      Drain();
    }
  }

  std::vector<skinpreview::SheetTile> tiles[2];
};

TEST_F(DialogsScreensTest, WindowsInFourScriptsAtTwoScales) {
  context.worker.localLauncherVersion = "2.4.1";
  context.worker.localGameVersionDisplay = "1.8.3";
  context.PublishPipeline({}, {});
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    ASSERT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", lang));
    ShootSettings(lang);
    ShootSetup(lang);
    ShootBoxes(lang);
    WriteSheets(lang);
  }
}

}  // namespace
}  // namespace vht::ui
