// The skins of the resource pack against what the windows' code looks up: every window
// layout and page fragment holds its named controls with the right kind and text key;
// the shared classes and colours the code applies exist; and every picture a skin names
// is in the pack at both scales.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <string>
#include <vector>

#include "kit/button.h"
#include "kit/embedded_pack.h"
#include "kit/kit_fixture.h"
#include "kit/list_box.h"
#include "kit/resources.h"
#include "kit/skin_builder.h"
#include "kit/skin_pack.h"

namespace vht::kit {
namespace {

// Stands in for the code's custom controls, answering with its tag as its kind.
class CustomControl : public Control {
 public:
  explicit CustomControl(std::string tag) : tag_(std::move(tag)) {}
  // Reports the tag the control was made from, so a check against an expected kind such as
  // "CefControl" compares with the skin's own tag.
  std::string_view TypeName() const override { return tag_; }

 private:
  std::string tag_;
};

// Loads a skin given as "folder/file": "main/skin.xml" yields folder "main" and file "skin.xml".
// Without a '/', both calls return the whole string, since find gives npos and npos + 1 wraps to
// 0.
class SkinWindow : public Window {
 public:
  explicit SkinWindow(std::string file) : file_(std::move(file)) {}
  std::string SkinFolder() const override { return file_.substr(0, file_.find('/')); }
  std::string SkinFile() const override { return file_.substr(file_.find('/') + 1); }
  std::string WindowClassName() const override { return "SkinWindow"; }

 protected:
  // Every tag passed to this hook becomes a CustomControl that reports the tag as its kind. A
  // control the test does not provide can therefore still be found by name and checked by kind.
  std::unique_ptr<Control> CreateControl(const std::string& tag) override {
    return std::make_unique<CustomControl>(tag);
  }

 private:
  std::string file_;
};

// One control the code looks up: its name, the kind TypeName must report, and the text key it must
// carry.
struct Named {
  const char* name;
  const char* kind;
  const char* textId;  // "" when code sets the text
};

// One skin file with the root that Build makes for it and the controls it must hold. A non-window
// case with no controls must leave its filled box empty.
struct SkinCase {
  const char* file;
  const char* root;  // "Window", or the kind of box the code fills from the fragment
  std::vector<Named> controls;
};

// Built once on first call as a function-local static and shared by every test that walks the
// table.
const std::vector<SkinCase>& Cases() {
  static const std::vector<SkinCase> cases = {
      {"main/skin.xml", "Window",
       {{"wnd_title", "Label", "STRING_GAME_TITLE"}, {"text_version", "Label", ""}, {"btn_settings", "Button", ""},
        {"minbtn", "Button", ""}, {"btn_close", "Button", ""}, {"text_title_main", "Label", ""},
        {"text_title_sub", "Label", ""}, {"webview", "CefControl", ""}, {"webview_debug", "CefControl", ""},
        {"tab_predlc", "TabBox", ""}, {"tab_assets", "TabBox", ""}, {"btn_game", "Button", ""},
        {"jump_links", "HBox", ""}}},
      {"main/tab_asset_none.xml", "VBox", {}},
      {"main/tab_asset_setup.xml", "VBox",
       {{"text_title", "Label", "STRING_SET_PATH"}, {"text_set_path", "Label", ""}, {"btn_set_path", "Button", ""}}},
      {"main/tab_asset_download.xml", "VBox",
       {{"text_download_info", "Label", ""}, {"text_download_time", "Label", ""}, {"text_download_speed", "Label", ""},
        {"progress", "Progress", ""}, {"btn_download_ctrl", "Button", ""}}},
      {"main/tab_asset_check.xml", "VBox", {{"text_check_asset", "Label", ""}, {"progress", "Progress", ""}}},
      {"main/tab_predlc_none.xml", "VBox", {}},
      {"main/tab_predlc_before.xml", "VBox",
       {{"btn_download_ctrl", "Button", ""}, {"box_hint", "VBox", ""}, {"text_title", "Label", "STRING_PREDLC_TITLE"},
        {"text_info", "Label", ""}}},
      {"main/tab_predlc_download.xml", "VBox",
       {{"btn_download_ctrl", "Button", ""}, {"box_hint", "VBox", ""}, {"text_title", "Label", ""},
        {"text_info", "Label", ""}, {"progress", "Progress", ""}}},
      {"main/tab_predlc_finish.xml", "VBox",
       {{"box_hint", "VBox", ""}, {"text_title", "Label", "STRING_PREDLC_TITLE"}, {"text_info", "Label", ""}}},
      {"main/scroll_page.xml", "ListContainerElement", {{"bk_image", "Control", ""}}},
      {"main/scroll_dot.xml", "ListContainerElement", {{"btn_dot", "Button", ""}}},
      {"main/tab_label.xml", "ListContainerElement", {{"tab_name", "Label", ""}, {"tab_line", "Control", ""}}},
      {"main/tab_page.xml", "ListBox", {}},
      {"main/news_item.xml", "ListContainerElement", {{"news_content", "Label", ""}, {"news_date", "Label", ""}}},
      {"setting/skin.xml", "Window",
       {{"wnd_title", "Label", "STRING_SETTING"}, {"btn_close", "Button", ""}, {"setting_btns", "ListBox", ""},
        {"setting_pages", "ListBox", ""}, {"btn_cancel", "Button", "STRING_CANCEL"},
        {"btn_confirm", "Button", "STRING_CONFIRM"}}},
      {"setting/tab_label.xml", "ListContainerElement", {{"tab_name", "Label", ""}}},
      {"setting/tab_page0.xml", "VBox",
       {{"vbox_set_language", "VBox", ""}, {"combo_set_language", "Combo", ""},
        {"checkbox_start", "CheckBox", "STRING_START_CHECKBOX"},
        {"option_trayicon", "Option", "STRING_SHUT_OPTION_TRAYICON"}, {"option_exit", "Option", "STRING_SHUT_OPTION_EXIT"},
        {"option_on", "Option", "STRING_AUTO_DOWNLOAD_ON"}, {"option_off", "Option", "STRING_AUTO_DOWNLOAD_OFF"},
        {"option_nolimit_speed", "Option", "STRING_DOWNLOAD_NOLIMIT"}, {"option_limit_speed", "Option", ""},
        {"text_speed", "Edit", ""}, {"predlc_option_nolimit_speed", "Option", "STRING_DOWNLOAD_NOLIMIT"},
        {"predlc_option_limit_speed", "Option", ""}, {"predlc_text_speed", "Edit", ""},
        {"speed_tip", "Control", ""}, {"predlc_speed_tip", "Control", ""}}},
      {"setting/tab_page1.xml", "VBox",
       {{"local_tip", "Control", ""}, {"btn_find_game", "Button", "STRING_RESOURCE_FIND"},
        {"text_game_path", "Label", ""}, {"btn_repair_game", "Button", "STRING_RESOURCE_ONCE_REPAIR"}}},
      {"setting/tab_page2.xml", "VBox",
       {{"btn_launcher_update", "Button", "STRING_VERSION_LAUNCHER_UPDATE"}, {"label_launcher_version", "Label", ""},
        {"btn_game_update", "Button", "STRING_VERSION_GAME_UPDATE"}, {"label_game_version", "Label", ""},
        {"btn_agreement", "Button", "STRING_AGREEMENT"}, {"btn_privacy", "Button", "STRING_PRIVACY"}}},
      {"setup/skin.xml", "Window",
       {{"btn_close", "Button", ""}, {"text_set_path", "Label", ""}, {"btn_change", "Button", "STRING_INSTALL_CHANGE"},
        {"lable_need_space", "Label", ""}, {"lable_free_space", "Label", ""},
        {"btn_ok", "Button", "STRING_INSTALL_INSTALL"}}},
      {"predlc/skin.xml", "Window",
       {{"btn_close", "Button", ""}, {"size_box", "HBox", ""}, {"text_size_title", "Label", "STRING_PREDLC_WND_SIZE"},
        {"text_size_value", "Label", ""}, {"space_box", "HBox", ""},
        {"text_space_title", "Label", "STRING_PREDLC_WND_SPACE"}, {"text_space_value", "Label", ""},
        {"btn_cancel", "Button", "STRING_CANCEL"}, {"btn_confirm", "Button", "STRING_CONFIRM"}}},
      {"predlc/popup_skin.xml", "Window",
       {{"text_title", "Label", "STRING_PREDLC_TITLE"}, {"text_info", "Label", "STRING_PREDLC_TIP_INFO"},
        {"text_dlc_size_title", "Label", "STRING_PREDLC_TIP_SIZE"}, {"text_dlc_size", "Label", ""},
        {"text_dlc_time_title", "Label", "STRING_PREDLC_TIP_TIME"}, {"text_dlc_time", "Label", ""},
        {"text_dlc_speed_title", "Label", "STRING_PREDLC_TIP_SPEED"}, {"text_dlc_speed", "Label", ""}}},
      {"msgbox/skin.xml", "Window",
       {{"title", "Label", ""}, {"content", "Label", ""}, {"detail", "Label", ""}, {"btn_yes", "Button", ""},
        {"btn_no", "Button", ""}}},
      {"optionsbox/skin.xml", "Window",
       {{"content", "Label", ""}, {"option_vlist", "VBox", ""}, {"btn_ok", "Button", ""}}},
  };
  return cases;
}

// Each test needs the skin pack loaded and the resources started before any window or lookup.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    // Both folder paths point nowhere, which leaves the embedded pack as the source. kNone means
    // no pack could be loaded at all.
    ASSERT_NE(LoadSkinResources({"/nonexistent", "/nonexistent", EmbeddedResourcePack()}), PackSource::kNone);
    // Runs after the pack is loaded. The root, theme and language given here are what later
    // lookups of classes, colours and theme files resolve against.
    ASSERT_TRUE(Resources::Instance().Start("resources/", "themes/default", "en"));
  }
};

// The skin built as the code builds it: a window, or a box filled from the fragment.
std::unique_ptr<Window> Build(const SkinCase& skin, Box** root) {
  const std::string file = skin.file;
  // The root kind decides the case: "Window" builds the file itself as a window. Any other kind
  // builds a host window and fills a box from the fragment.
  const bool isWindow = std::string(skin.root) == "Window";
  // A fragment is hosted by its folder's skin.xml, so "main/tab_label.xml" opens "main/skin.xml"
  // first.
  auto window = std::make_unique<SkinWindow>(isWindow ? file : file.substr(0, file.find('/')) + "/skin.xml");
  // On failure *root is left as the caller set it, and the null window fails the caller's check.
  if (!window->Create(nullptr, "skin")) return nullptr;
  *root = window->Root();
  if (isWindow) return window;
  // The root kind names a standard control, for example "VBox" or "ListContainerElement".
  std::unique_ptr<Control> made = CreateStandardControl(skin.root);
  // Ownership moves to box only when the control really is a Box; the release then stops made from
  // deleting it a second time. A non-Box stays with made and is freed on return.
  std::unique_ptr<Box> box(dynamic_cast<Box*>(made.get()));
  if (box) made.release();
  // Fails for a root kind that is not a Box, and for a fragment FillBox cannot load.
  if (!box || !window->FillBox(box.get(), file)) return nullptr;
  *root = static_cast<Box*>(window->Root()->Add(std::move(box)));
  return window;
}

TEST_F(SkinTest, EveryLayoutHoldsTheControlsTheCodeLooksUp) {
  // An ASSERT inside the loop ends the test at the first skin that cannot be built or lacks a
  // control. Later skins go unchecked until that one passes.
  for (const SkinCase& skin : Cases()) {
    Box* root = nullptr;
    std::unique_ptr<Window> window = Build(skin, &root);
    ASSERT_TRUE(window && root) << skin.file;
    // Fragments listed with no controls, such as main/tab_asset_none.xml, must fill their box with
    // nothing.
    if (skin.controls.empty() && std::string(skin.root) != "Window") {
      EXPECT_EQ(root->Count(), 0) << skin.file;
    }
    for (const Named& named : skin.controls) {
      Control* control = root->FindByName(named.name);
      ASSERT_TRUE(control) << skin.file << ": " << named.name;
      EXPECT_EQ(control->TypeName(), named.kind) << skin.file << ": " << named.name;
      // An empty key skips the text check, because the code sets that text at run time.
      if (*named.textId) {
        // The key is read through Label, so any Button, CheckBox or Option that carries one, such
        // as btn_cancel, must also be a Label.
        auto* label = dynamic_cast<Label*>(control);
        ASSERT_TRUE(label) << skin.file << ": " << named.name;
        EXPECT_EQ(label->TextId(), named.textId) << skin.file << ": " << named.name;
      }
    }
  }
}

TEST_F(SkinTest, OptionsOfTheGeneralPageComeInTheirGroups) {
  // Only Build uses the case here, so its control list stays empty.
  SkinCase page{"setting/tab_page0.xml", "VBox", {}};
  Box* root = nullptr;
  std::unique_ptr<Window> window = Build(page, &root);
  ASSERT_TRUE(window && root);
  // Each Option paired with the group it must belong to. Every group holds two, for example
  // option_on and option_off in option_auto_download.
  const std::pair<const char*, const char*> groups[] = {
      {"option_trayicon", "option_shut"},           {"option_exit", "option_shut"},
      {"option_on", "option_auto_download"},        {"option_off", "option_auto_download"},
      {"option_nolimit_speed", "option_speed"},     {"option_limit_speed", "option_speed"},
      {"predlc_option_nolimit_speed", "predlc_option_speed"}, {"predlc_option_limit_speed", "predlc_option_speed"}};
  for (const auto& [name, group] : groups) {
    // A missing control and one that is not an Option both give null and fail the assert.
    auto* option = dynamic_cast<Option*>(root->FindByName(name));
    ASSERT_TRUE(option) << name;
    EXPECT_EQ(option->Group(), group) << name;
  }
}

TEST_F(SkinTest, ChannelPicturesStayHiddenInThisBuild) {
  SkinCase main{"main/skin.xml", "Window", {}};
  Box* root = nullptr;
  std::unique_ptr<Window> window = Build(main, &root);
  ASSERT_TRUE(window);
  EXPECT_TRUE(root->FindByName("logo")->IsVisible());
  // These must be present in the main skin and still hidden after it is built.
  for (const char* name : {"logo_channel", "badge_age", "badge_playtime"}) {
    ASSERT_TRUE(root->FindByName(name)) << name;
    EXPECT_FALSE(root->FindByName(name)->IsVisible()) << name;
  }
}

TEST_F(SkinTest, ClassesAndColoursTheCodeAppliesExist) {
  const Resources& resources = Resources::Instance();
  for (const char* name : {"btn_pause", "btn_continue", "btn_download_predlc", "btn_pause_predlc",
                           "btn_continue_predlc", "btn_radio", "language_item"}) {
    // Class lookups resolve against the theme started in SetUp. Each name must give a non-null
    // class.
    EXPECT_TRUE(resources.Class(name)) << name;
  }
  // Colours are checked by name only; their values are not compared.
  for (const char* name : {"red", "graya2"}) EXPECT_TRUE(resources.Colors().count(name)) << name;
}

TEST_F(SkinTest, EveryNamedPictureIsInThePackAtBothScales) {
  Resources& resources = Resources::Instance();
  // Captures a .png name quoted after file=' or image=". For image="bk.png" it captures "bk.png";
  // quotes and '=' cannot appear inside the capture.
  const QRegularExpression named(R"((?:file='|image=")([^'"=]+\.png))");
  int pictures = 0;
  for (const std::string& path : resources.ListRootFiles("themes/default/")) {
    // The size check keeps substr in range for names shorter than ".json".
    const bool json = path.size() > 5 && path.substr(path.size() - 5) == ".json";
    if (path.substr(path.size() - 4) != ".xml" && !json) continue;
    // Strips the theme prefix: "themes/default/main/skin.xml" becomes "main/skin.xml".
    const std::string themePath = path.substr(std::string("themes/default/").size());
    std::string text;
    ASSERT_TRUE(resources.ReadThemeFile(themePath, &text));
    // Shared classes and the common configuration name pictures relative to a window's folder.
    const bool shared = themePath.find('/') == std::string::npos;
    // A shared file such as "global.xml" resolves its pictures in "main". Others use their first
    // path segment, such as "setting".
    const std::string folder = shared ? "main" : themePath.substr(0, themePath.find('/'));
    // JSON files name pictures under keys ending in "Image", such as "bkImage": "a.png". XML files
    // use the attribute pattern above.
    QRegularExpression pattern = json ? QRegularExpression(R"(Image"\s*:\s*"([^"]+\.png))") : named;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromStdString(text))) {
      // The captured name is joined to the file's folder before normalising, for example "main/" +
      // "btn.png".
      const std::string file = NormalizeSkinPath(folder + "/" + match.captured(1).toStdString());
      const std::string scaled = file.substr(0, file.size() - 4) + "@2x.png";
      EXPECT_TRUE(resources.ThemeFileExists(file)) << themePath << " names " << file;
      EXPECT_TRUE(resources.ThemeFileExists(scaled)) << themePath << " names " << file;
      ++pictures;
    }
  }
  // Guards against the patterns silently matching nothing, which would pass every per-picture
  // check.
  EXPECT_GT(pictures, 50);
  // Checked directly, outside the scan, and only at the plain scale.
  for (const char* logo : {"main/logo_zh_CN.png", "main/logo_zh_TW.png"}) {
    EXPECT_TRUE(resources.ThemeFileExists(logo)) << logo;
  }
}

}  // namespace
}  // namespace vht::kit
