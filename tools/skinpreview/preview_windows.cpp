#include "tools/skinpreview/preview_windows.h"

#include <QXmlStreamReader>

#include "kit/resources.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"

namespace vht::skinpreview {
namespace {

constexpr std::string_view kThemePrefix = "themes/default/";

class PlainWindow : public kit::Window {
 public:
  explicit PlainWindow(std::string skin) : skin_(std::move(skin)) {}
  std::string SkinFolder() const override { return skin_.substr(0, skin_.find('/')); }
  std::string SkinFile() const override { return skin_.substr(skin_.find('/') + 1); }
  std::string WindowClassName() const override { return "Preview"; }

 protected:
  std::unique_ptr<kit::Control> CreateControl(const std::string&) override {
    return std::make_unique<kit::Control>();
  }

 private:
  std::string skin_;
};

std::unique_ptr<kit::Window> SampleFor(const std::string& skin) {
  using ui::BoxText;
  if (skin == "msgbox/skin.xml") {
    return std::make_unique<ui::MsgBox>(ui::MsgBoxRequest{
        BoxText::Key("STRING_NOTICE"), BoxText::Key("STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"),
        BoxText::Key("STRING_ERROR_UPDATE"), BoxText::Key("STRING_CONFIRM"),
        BoxText::Key("STRING_CANCEL"), false, nullptr});
  }
  if (skin == "optionsbox/skin.xml") {
    return std::make_unique<ui::OptionsBox>(ui::OptionsBoxRequest{
        BoxText::Key("STRING_SHUT_OPTION_NOTICE"), "close",
        {BoxText::Key("STRING_SHUT_OPTION_TRAYICON"), BoxText::Key("STRING_SHUT_OPTION_EXIT")}, 0,
        BoxText::Key("STRING_CONFIRM"), nullptr});
  }
  return std::make_unique<PlainWindow>(skin);
}

}  // namespace

std::unique_ptr<kit::Window> CreatePreviewWindow(const std::string& skin) {
  if (skin.find('/') == std::string::npos) return nullptr;
  std::unique_ptr<kit::Window> window = SampleFor(skin);
  if (!window->Create(nullptr, QStringLiteral("Preview"))) return nullptr;
  return window;
}

std::vector<std::string> WindowLayouts() {
  std::vector<std::string> layouts;
  kit::Resources& resources = kit::Resources::Instance();
  for (const std::string& path : resources.ListRootFiles(kThemePrefix)) {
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

std::vector<std::string> PackLanguages() {
  std::vector<std::string> codes;
  for (const std::string& path : kit::Resources::Instance().ListRootFiles("lang/")) {
    if (path.size() > 9 && path.substr(path.size() - 4) == ".ini") {
      codes.push_back(path.substr(5, path.size() - 9));
    }
  }
  return codes;
}

}  // namespace vht::skinpreview
