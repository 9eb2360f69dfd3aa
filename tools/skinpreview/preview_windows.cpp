/*
 * Turns scenes, each a layout path plus a state, into windows ready to render and check.
 * CreatePreview sends the main and settings layouts to their own builders and the rest to
 * SimplePreview. SimplePreview uses a builder that puts in sample texts where one exists, or else
 * a PlainWindow with none, and then creates the window. AllScenes reads every XML file of the
 * default theme, keeps those whose root element is Window and pairs each with the states StatesOf
 * names. Each Preview carries the window and the extra texts its controls can take for the width
 * check.
 */
#include "tools/skinpreview/preview_windows.h"

#include <QXmlStreamReader>

#include <cstdio>
#include <functional>
#include <map>

#include "kit/label.h"
#include "kit/resources.h"
#include "tools/skinpreview/preview_builders.h"
#include "tools/skinpreview/preview_samples.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"

namespace vht::skinpreview {
namespace {

// ListRootFiles answers full paths under this prefix; the prefix is cut off to get the theme path
// that layouts are named by.
constexpr std::string_view kThemePrefix = "themes/default/";

// Any other layout: custom controls become empty placeholders, and a fill function puts
// sample texts where the window's code would.
class PlainWindow : public kit::Window {
 public:
  PlainWindow(std::string skin, std::function<void(kit::Window&)> fill)
      : skin_(std::move(skin)), fill_(std::move(fill)) {}
  // Splits at the first '/': "predlc/popup_skin.xml" gives the folder "predlc" and the file
  // "popup_skin.xml".
  std::string SkinFolder() const override { return skin_.substr(0, skin_.find('/')); }
  std::string SkinFile() const override { return skin_.substr(skin_.find('/') + 1); }
  std::string WindowClassName() const override { return "Preview"; }

 protected:
  // Every custom tag becomes an empty control, so any layout builds without its window's code.
  std::unique_ptr<kit::Control> CreateControl(const std::string&) override {
    return std::make_unique<kit::Control>();
  }
  // The fill runs from OnInitWindow, so it finds the built controls; a null fill leaves the
  // layout's own texts in place.
  void OnInitWindow() override {
    if (fill_) fill_(*this);
  }

 private:
  std::string skin_;
  std::function<void(kit::Window&)> fill_;
};

// The texts a message box shows somewhere in the launcher.
constexpr const char* kMessageKeys[] = {
    "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "STRING_ERROR_INVALID_GAME_PATH", "STRING_ERROR_INVALID_DISKSPACE",
    "STRING_ERROR_CHECK_GAME_FAILED",    "STRING_ERROR_UPDATE",            "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE",
    "STRING_UPDATE_LAUNCHER",            "STRING_ERROR_DLC_OCCUPIED",      "STRING_ERROR_DLC_LAST",
    "STRING_ERROR_DLC_OUTDATED",         "STRING_ERROR_DLC_FIRST",         "STRING_ERROR_DLC_CLOSE",
    "STRING_ERROR_RELEASE_MISSING",      "STRING_ERROR_RELEASE_SIGNATURE", "STRING_ERROR_RELEASE_ROLLBACK",
    "STRING_ERROR_RELEASE_EXPIRED",      "STRING_ERROR_RELEASE_MISMATCH",  "STRING_ERROR_RELEASE_FILE"};

std::vector<TextVariants> MessageVariants() {
  // The content label is checked with each message it can show. These are the disk-space text with
  // a size filled in, the drive form with its {p1} and {p2} placeholders replaced, and every key
  // of kMessageKeys.
  TextVariants content{"content", {Filled("STRING_ERROR_NEED_DISKSPACE", " 4.00G")}};
  QString drives = LanguageText("STRING_ERROR_NEED_DISKSPACE_R");
  content.texts.push_back(drives.replace("{p1}", "C:, D:").replace("{p2}", " 4.00G"));
  for (const char* key : kMessageKeys) content.texts.push_back(LanguageText(key));
  return {content,
          {"title", {LanguageText("STRING_NOTICE"), LanguageText("STRING_ERROR_NOTICE"),
                     LanguageText("STRING_UPDATE_NOTICE")}},
          {"btn_yes", {LanguageText("STRING_CONFIRM"), LanguageText("STRING_ERROR_RETRY")}}};
}

Preview MessageBoxPreview() {
  using ui::BoxText;
  // The box is built with the close-confirm message, a literal detail line and two buttons;
  // MessageVariants adds the other texts its labels can take.
  auto box = std::make_unique<ui::MsgBox>(ui::MsgBoxRequest{
      BoxText::Key("STRING_NOTICE"), BoxText::Key("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"),
      BoxText::Literal("-12: https://cdn.varnholt.example/patchs/2_14_7/patch_list.txt"),
      BoxText::Key("STRING_CONFIRM"), BoxText::Key("STRING_CANCEL"), true, nullptr});
  return {std::move(box), MessageVariants()};
}

Preview OptionsBoxPreview() {
  using ui::BoxText;
  return {std::make_unique<ui::OptionsBox>(ui::OptionsBoxRequest{
              BoxText::Key("STRING_SHUT_OPTION_NOTICE"), "shutdown_options",
              {BoxText::Key("STRING_SHUT_OPTION_TRAYICON"), BoxText::Key("STRING_SHUT_OPTION_EXIT")}, 0,
              BoxText::Key("STRING_CONFIRM"), nullptr}),
          {}};
}

// Setup sample: 4 GiB needed against 1.5 GiB free, with the free-space line coloured red.
Preview SetupPreview() {
  auto fill = [](kit::Window& window) {
    SetText(window.Root(), "text_set_path", kSamplePath);
    SetText(window.Root(), "lable_need_space", Filled("STRING_INSTALL_NEED_SPACE", SizeText(4.0 * (1 << 30))));
    // Too little room: the line turns red.
    SetText(window.Root(), "lable_free_space", Filled("STRING_INSTALL_FREE_SPACE", SizeText(1.5 * (1 << 30))));
    if (kit::Label* free = FindLabel(window.Root(), "lable_free_space")) {
      free->SetTextColor(kit::ControlState::kNormal, kit::Resources::Instance().Colors().at("red"));
    }
  };
  // The free-space line is checked at the widest size.
  return {std::make_unique<PlainWindow>("setup/skin.xml", fill),
          {{"lable_free_space", {Filled("STRING_INSTALL_FREE_SPACE", kWidestSize)}}}};
}

Preview PredlcPreview() {
  auto fill = [](kit::Window& window) {
    SetText(window.Root(), "text_size_value", SizeText(3.42 * (1 << 30)));
    SetText(window.Root(), "text_space_value", SizeText(58.4 * (1 << 30)));
  };
  return {std::make_unique<PlainWindow>("predlc/skin.xml", fill),
          {{"text_size_value", {kWidestSize}}, {"text_space_value", {kWidestSize}}}};
}

Preview PopupPreview() {
  auto fill = [](kit::Window& window) {
    SetText(window.Root(), "text_dlc_size", "(" + SizeText(1.53 * (1 << 30)) + "/" + SizeText(3.6 * (1 << 30)) + ")");
    SetText(window.Root(), "text_dlc_time", "00:03:26");
    SetText(window.Root(), "text_dlc_speed", SizeText(8.42 * (1 << 20)) + "/S");
  };
  const QString widest = QString(kWidestSize);
  // The size label is checked both with the widest pair and with the zero pair "(0.00GB/0.00GB)".
  return {std::make_unique<PlainWindow>("predlc/popup_skin.xml", fill),
          {{"text_dlc_size", {"(" + widest + "/" + widest + ")", "(0.00GB/0.00GB)"}},
           {"text_dlc_time", {kWidestTime}},
           {"text_dlc_speed", {QString(kWidestSpeed) + "/S"}}}};
}

Preview SimplePreview(const std::string& skin) {
  // Builders for the layouts whose windows get texts from code; the map is built once, on the
  // first call.
  static const std::map<std::string, std::function<Preview()>> builders = {
      {"msgbox/skin.xml", MessageBoxPreview}, {"optionsbox/skin.xml", OptionsBoxPreview},
      {"setup/skin.xml", SetupPreview},       {"predlc/skin.xml", PredlcPreview},
      {"predlc/popup_skin.xml", PopupPreview}};
  auto it = builders.find(skin);
  // A layout without a builder gets a PlainWindow with no fill and no variants. If Create fails,
  // the result is an empty Preview with a null window.
  Preview preview = it != builders.end() ? it->second() : Preview{std::make_unique<PlainWindow>(skin, nullptr), {}};
  if (!preview.window->Create(nullptr, QStringLiteral("Preview"))) return {};
  return preview;
}

// Theme paths of every layout file whose root is a window ("msgbox/skin.xml").
std::vector<std::string> WindowLayouts() {
  std::vector<std::string> layouts;
  kit::Resources& resources = kit::Resources::Instance();
  for (const std::string& path : resources.ListRootFiles(kThemePrefix)) {
    // Skips names that do not end in ".xml" and files that cannot be read; only the first start
    // element is looked at.
    if (path.size() < 4 || path.substr(path.size() - 4) != ".xml") continue;
    const std::string themePath = path.substr(kThemePrefix.size());
    std::string text;
    if (!resources.ReadThemeFile(themePath, &text)) continue;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    if (xml.readNextStartElement() && xml.name() == QLatin1StringView("Window")) {
      layouts.push_back(themePath);
    }
  }
  return layouts;
}

}  // namespace

std::string Scene::Stem() const {
  // Drops the extension, turns slashes into underscores and appends any state: "main/skin.xml"
  // with "download" gives "main_skin_download", and "predlc/popup_skin.xml" gives
  // "predlc_popup_skin".
  std::string stem = skin.substr(0, skin.rfind('.'));
  for (char& c : stem) c = c == '/' ? '_' : c;
  return state.empty() ? stem : stem + "_" + state;
}

std::vector<std::string> StatesOf(const std::string& skin) {
  if (skin == "main/skin.xml") return MainStates();
  if (skin == "setting/skin.xml") return SettingStates();
  // Every other layout gets one empty state, so it appears once in AllScenes and the list is never
  // empty for the caller's front().
  return {""};
}

std::vector<Scene> AllScenes() {
  std::vector<Scene> scenes;
  for (const std::string& skin : WindowLayouts()) {
    for (const std::string& state : StatesOf(skin)) scenes.push_back({skin, state});
  }
  return scenes;
}

Preview CreatePreview(const Scene& scene) {
  // A skin without '/' is refused, because PlainWindow would take the whole string both as its
  // folder and as its file.
  if (scene.skin.find('/') == std::string::npos) return {};
  if (scene.skin == "main/skin.xml") return CreateMainPreview(scene.state);
  if (scene.skin == "setting/skin.xml") return CreateSettingPreview(scene.state);
  // Only the main and settings layouts have states; a scene of any other layout with a state gives
  // an empty Preview.
  if (!scene.state.empty()) return {};
  return SimplePreview(scene.skin);
}

kit::Box* AddFragment(kit::Window& window, kit::Box* parent, std::unique_ptr<kit::Box> box,
                      const std::string& fragment) {
  // A fragment that fails to fill is reported, but the box is still added to `parent`.
  if (!window.FillBox(box.get(), fragment)) {
    std::fprintf(stderr, "skinpreview: cannot build %s\n", fragment.c_str());
  }
  return static_cast<kit::Box*>(parent->Add(std::move(box)));
}

std::vector<std::string> PackLanguages() {
  std::vector<std::string> codes;
  for (const std::string& path : kit::Resources::Instance().ListRootFiles("lang/")) {
    // A path needs more than the 9 characters of "lang/" and ".ini": "lang/zh_CN.ini" gives
    // "zh_CN".
    if (path.size() > 9 && path.substr(path.size() - 4) == ".ini") {
      codes.push_back(path.substr(5, path.size() - 9));
    }
  }
  return codes;
}

}  // namespace vht::skinpreview
