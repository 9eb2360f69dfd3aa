// The settings window as the launcher builds it: three tabs and three pages from their
// fragments, the language list, and the choices of a typical player; shown at its
// first page or scrolled to its last.
#include <algorithm>

#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/list_box.h"
#include "tools/skinpreview/preview_builders.h"
#include "tools/skinpreview/preview_samples.h"

namespace vht::skinpreview {
namespace {

// Tab names in tab order; BuildTabs uses the same index i for the tab key, the entry name and the
// tab_page<i>.xml fragment.
constexpr const char* kTabKeys[] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};

// The interface languages in the order of the list (Japanese is not offered there).
constexpr const char* kLanguageNames[] = {
    "STRING_LANG_ENGLAND", "STRING_LANG_FRENCH",    "STRING_LANG_GERMAN",  "STRING_LANG_RUSSIAN",
    "STRING_LANG_PORTGUESE", "STRING_LANG_SPAISH",  "STRING_LANG_ITALIAN", "STRING_LANG_CHINA",
    "STRING_LANG_TAIWAN",  "STRING_LANG_KOREAN",    "STRING_LANG_INDONESIAN", "STRING_LANG_TURKIC",
    "STRING_LANG_THAI",    "STRING_LANG_MALAY",     "STRING_LANG_VIETNAMESE", "STRING_LANG_ARABIC",
    "STRING_LANG_POLISH"};

class SettingPreview : public kit::Window {
 public:
  // 0 shows the first page and 2 the last; CreateSettingPreview passes nothing else.
  explicit SettingPreview(int tab) : tab_(tab) {}
  std::string SkinFolder() const override { return "setting"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "SettingForm"; }
  static std::vector<TextVariants> Variants();

 protected:
  void OnInitWindow() override;

 private:
  void BuildTabs();
  void FillChoices();
  void ShowTab();

  int tab_;
};

// The tabs and pages must exist before FillChoices and ShowTab look up controls inside them.
void SettingPreview::OnInitWindow() {
  BuildTabs();
  FillChoices();
  ShowTab();
}

void SettingPreview::BuildTabs() {
  auto* tabs = Find<kit::ListBox>("setting_btns");
  auto* pages = Find<kit::ListBox>("setting_pages");
  if (!tabs || !pages) return;
  // Three tab entries and three pages, each named "0", "1" or "2" after its index. AddFragment
  // adds them even when their fragment fails to fill, after printing a message.
  for (int i = 0; i < 3; ++i) {
    kit::Box* entry =
        AddFragment(*this, tabs, std::make_unique<kit::ListContainerElement>(), "setting/tab_label.xml");
    entry->SetName(std::to_string(i));
    if (auto* name = FindLabel(entry, "tab_name")) name->SetTextId(kTabKeys[i]);
    kit::Box* page = AddFragment(*this, pages, std::make_unique<kit::VBox>(),
                                 "setting/tab_page" + std::to_string(i) + ".xml");
    page->SetName(std::to_string(i));
  }
}

void SettingPreview::FillChoices() {
  if (auto* combo = Find<kit::Combo>("combo_set_language")) {
    // Every language key of kLanguageNames goes into the combo in list order, and the first one is
    // selected.
    for (const char* key : kLanguageNames) combo->AddItem(QString(), key);
    combo->SelectItem(0);
  }
  for (const char* name : {"checkbox_start", "option_trayicon", "option_on", "option_nolimit_speed",
                           "predlc_option_limit_speed"}) {
    if (auto* option = Find<kit::Option>(name)) option->Selected(true, false);
  }
  if (auto* speed = Find<kit::Edit>("text_speed")) {
    speed->SetEditText("4096");
    speed->SetEnabled(false);
  }
  if (auto* speed = Find<kit::Edit>("predlc_text_speed")) speed->SetEditText("2048");
  // These lookups from Root() reach labels inside the pages that BuildTabs added.
  SetText(Root(), "text_game_path", kSamplePath);
  SetText(Root(), "label_launcher_version", Filled("STRING_VERSION_LABEL", kSampleLauncherVersion));
  SetText(Root(), "label_game_version", Filled("STRING_VERSION_LABEL", kSampleGameVersion));
}

// Marks the tab as the window does (the chosen tab's name is disabled) and scrolls its
// page to the top of the column.
void SettingPreview::ShowTab() {
  auto* tabs = Find<kit::ListBox>("setting_btns");
  auto* pages = Find<kit::ListBox>("setting_pages");
  if (!tabs || !pages) return;
  // Selects the tab. Every tab name except the chosen one is enabled, so only the chosen one looks
  // disabled.
  tabs->SelectItem(tab_, false);
  for (int i = 0; i < tabs->Count(); ++i) {
    if (auto* name = FindLabel(dynamic_cast<kit::Box*>(tabs->ItemAt(i)), "tab_name")) name->SetEnabled(i != tab_);
  }
  // The first layout gives the pages their rectangles. The scroll distance is the chosen page's
  // top minus the list's top, so after the second layout that page starts at the top of the
  // column.
  LayoutNow();
  if (kit::Control* page = pages->ItemAt(tab_)) pages->ScrollBy(page->Rect().top() - pages->Rect().top(), false);
  LayoutNow();
}

// Only the language combo has variants, so every language name is checked and not just the first
// one, which is selected.
std::vector<TextVariants> SettingPreview::Variants() {
  TextVariants languages{"combo_set_language", {}};
  for (const char* key : kLanguageNames) languages.texts.push_back(LanguageText(key));
  return {languages};
}

}  // namespace

std::vector<std::string> SettingStates() { return {"general", "version"}; }

Preview CreateSettingPreview(const std::string& state) {
  const std::vector<std::string> states = SettingStates();
  const auto it = std::find(states.begin(), states.end(), state);
  if (it == states.end()) return {};
  // "general" maps to tab 0 and "version" to tab 2, the last page.
  const int tab = it == states.begin() ? 0 : 2;
  auto window = std::make_unique<SettingPreview>(tab);
  if (!window->Create(nullptr, QStringLiteral("Preview"))) return {};
  return {std::move(window), SettingPreview::Variants()};
}

}  // namespace vht::skinpreview
