// The main window as the launcher builds it: the pages of both panels from their
// fragments, the headline from the common configuration, the link bar from its menu
// entries; then one of four moments of the asset panel with sample texts.
#include "kit/button.h"
#include "kit/common_config.h"
#include "kit/progress.h"
#include "kit/resources.h"
#include "tools/skinpreview/preview_builders.h"
#include "tools/skinpreview/preview_samples.h"

namespace vht::skinpreview {
namespace {

// One moment of the main window: which page each panel shows and what the game button
// says.
struct MainState {
  const char* name;
  // Index into kAssetPages of the page the asset tabs show; FillAssetPage and Variants branch on 1
  // and 2.
  int assetPage;
  // Index into kPredlcPages; pages 1 and 2 get their own variants, and only page 2 is filled as
  // paused.
  int predlcPage;
  const char* gameKey;
  bool gameEnabled;
};

// The four states, in the order MainStates lists them. In "none" the empty asset page is paired
// with the pre-download page before its download. The game button is disabled in "download" and
// "check".
constexpr MainState kStates[] = {
    {"none", 0, 1, "STRING_START_GAME", true},
    {"setup", 1, 0, "STRING_GET_GAME", true},
    {"download", 2, 2, "STRING_START_GAME", false},
    {"check", 3, 3, "STRING_START_GAME", false},
};

// Both lists are added to their tab boxes in this order, so a state's page number is the index of
// its fragment here.
constexpr const char* kAssetPages[] = {"main/tab_asset_none.xml", "main/tab_asset_setup.xml",
                                       "main/tab_asset_download.xml", "main/tab_asset_check.xml"};
constexpr const char* kPredlcPages[] = {"main/tab_predlc_none.xml", "main/tab_predlc_before.xml",
                                        "main/tab_predlc_download.xml", "main/tab_predlc_finish.xml"};

class MainPreview : public kit::Window {
 public:
  explicit MainPreview(const MainState& state) : state_(state) {}
  std::string SkinFolder() const override { return "main"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "Launcher"; }
  std::vector<TextVariants> Variants() const;

 protected:
  // The web views stay empty: their resting pictures show through.
  std::unique_ptr<kit::Control> CreateControl(const std::string& tag) override {
    // Only CefControl is replaced by an empty control; every other tag answers null.
    return tag == "CefControl" ? std::make_unique<kit::Control>() : nullptr;
  }
  void OnInitWindow() override;

 private:
  kit::Box* ShownPage(const char* tabs) const;
  void BuildPages(const char* tabs, const char* const (&fragments)[4], int shown);
  void BuildLinkBar(const kit::CommonConfig& config);
  void FillAssetPage();
  void FillPredlcPage();

  MainState state_;
};

// Runs when the window is created. It reads the common configuration for the current language,
// puts the sample version and the configured titles into the headline, builds both panels' pages
// and the link bar, and then fills the shown pages. The pages must exist before the Fill methods
// run, because those look up their labels in the selected page.
void MainPreview::OnInitWindow() {
  kit::CommonConfig config;
  kit::LoadCommonConfig("", kit::Resources::Instance().LanguageCode(), &config);
  if (auto* version = Find<kit::Label>("text_version")) version->SetText(kSampleGameVersion);
  if (auto* title = Find<kit::Label>("text_title_main")) title->SetUtf8Text(config.titles["title_main"]);
  if (auto* title = Find<kit::Label>("text_title_sub")) title->SetUtf8Text(config.titles["title_sub"]);
  BuildPages("tab_assets", kAssetPages, state_.assetPage);
  BuildPages("tab_predlc", kPredlcPages, state_.predlcPage);
  BuildLinkBar(config);
  if (auto* game = Find<kit::Button>("btn_game")) {
    game->SetTextId(state_.gameKey, true);
    game->SetEnabled(state_.gameEnabled);
  }
  FillAssetPage();
  FillPredlcPage();
}

void MainPreview::BuildPages(const char* tabs, const char* const (&fragments)[4], int shown) {
  auto* box = Find<kit::TabBox>(tabs);
  if (!box) return;
  // Every fragment is added whatever the state, so the tab box holds all four pages and `shown`
  // picks one of them by index.
  for (const char* fragment : fragments) AddFragment(*this, box, std::make_unique<kit::VBox>(), fragment);
  box->SelectItem(shown);
}

kit::Box* MainPreview::ShownPage(const char* tabs) const {
  auto* box = Find<kit::TabBox>(tabs);
  // Null when the tab box is missing or its current item is not a box; the callers pass that null
  // on to SetText and guard their own FindByName calls.
  return box ? dynamic_cast<kit::Box*>(box->ItemAt(box->CurrentIndex())) : nullptr;
}

void MainPreview::BuildLinkBar(const kit::CommonConfig& config) {
  auto* bar = Find<kit::Box>("jump_links");
  if (!bar) return;
  // One auto-sized button per configured menu entry, in the configuration's order, with its normal
  // and hover images; a configuration without entries leaves the bar empty.
  for (const kit::MenuEntry& entry : config.menuEntries) {
    auto button = std::make_unique<kit::Button>();
    button->ApplyAttributes({{"width", "auto"}, {"height", "auto"}, {"valign", "center"}, {"cursor", "hand"}});
    button->SetBkImage(entry.normalImage);
    button->SetHotImage(kit::ImageRef::Parse(entry.hotImage), true);
    bar->Add(std::move(button));
  }
}

void MainPreview::FillAssetPage() {
  kit::Box* page = ShownPage("tab_assets");
  if (state_.assetPage == 1) SetText(page, "text_set_path", kSamplePath);
  if (state_.assetPage == 2) {
    // A sample download of 42.5 percent, 1.53 GiB of 3.6 GiB, which gives "42.50% ( 1.53G/ 3.60G)"
    // outside Turkish.
    const QString inner = ProgressText(42.5, SizeText(1.53 * (1 << 30)), SizeText(3.6 * (1 << 30)));
    SetText(page, "text_download_info", Filled("STRING_DOWNLOAD_ASSET", inner));
    SetText(page, "text_download_speed", Filled("STRING_DOWNLOAD_SPEED", SizeText(8.42 * (1 << 20))));
    SetText(page, "text_download_time", Filled("STRING_DOWNLOAD_TIME", "00:03:26"));
  }
  if (auto* progress = page ? dynamic_cast<kit::Progress*>(page->FindByName("progress")) : nullptr) {
    // The bar shows 42 on the download page to match its text, and 64 on every other page.
    progress->SetValue(state_.assetPage == 2 ? 42 : 64);
  }
}

void MainPreview::FillPredlcPage() {
  // Only the pre-download page of the download state is changed; the other pages keep what their
  // fragments hold.
  if (state_.predlcPage != 2) return;
  // Held back while the game's own download runs.
  kit::Box* page = ShownPage("tab_predlc");
  if (auto* button = page ? dynamic_cast<kit::Button*>(page->FindByName("btn_download_ctrl")) : nullptr) {
    // Restyles the download control with the continue class to go with the pause title set below.
    button->ApplyClass("btn_continue_predlc");
  }
  SetText(page, "text_title", LanguageText("STRING_PREDLC_PAUSE"));
  SetText(page, "text_info", PercentText(27));
  if (auto* progress = page ? dynamic_cast<kit::Progress*>(page->FindByName("progress")) : nullptr) {
    progress->SetValue(27);
  }
}

// Lists, for the width check, every text a control can show and not only the one drawn. The game
// button's five labels are listed in every state, and the widest download texts only for the pages
// that show them.
std::vector<TextVariants> MainPreview::Variants() const {
  std::vector<TextVariants> variants;
  TextVariants game{"btn_game", {}};
  for (const char* key : {"STRING_GET_GAME", "STRING_START_GAME", "STRING_UPDATE_GAME",
                          "STRING_DOWNLOAD_CONTINUE", "STRING_DLC_PAUSED"}) {
    game.texts.push_back(LanguageText(key));
  }
  variants.push_back(game);
  // Both sizes at their widest and the percent at 100, which gives "100.00% (1023.99M/1023.99M)".
  const QString widest = ProgressText(100, kWidestSize, kWidestSize);
  if (state_.assetPage == 2) {
    variants.push_back({"text_download_info", {Filled("STRING_DOWNLOAD_ASSET", widest),
                                               Filled("STRING_DOWNLOAD_LAUNCHER", widest)}});
    variants.push_back({"text_download_speed", {Filled("STRING_DOWNLOAD_SPEED", kWidestSpeed),
                                                Filled("STRING_DOWNLOAD_SPEED", "0.00KB")}});
    variants.push_back({"text_download_time", {Filled("STRING_DOWNLOAD_TIME", kWidestTime),
                                               LanguageText("STRING_RESOURCE_WAITING")}});
  }
  if (state_.predlcPage == 1) {
    variants.push_back({"text_info", {LanguageText("STRING_PREDLC_BEFORE"), LanguageText("STRING_PREDLC_CONTINUE")}});
  }
  if (state_.predlcPage == 2) {
    // The title is checked with the download and check texts, each with a trailing "...", and with
    // the pause text.
    variants.push_back({"text_title", {LanguageText("STRING_PREDLC_DOWNLOAD") + "...",
                                       LanguageText("STRING_CHECK_ASSET") + "...", LanguageText("STRING_PREDLC_PAUSE")}});
    variants.push_back({"text_info", {PercentText(100)}});
  }
  return variants;
}

}  // namespace

std::vector<std::string> MainStates() {
  std::vector<std::string> names;
  for (const MainState& state : kStates) names.push_back(state.name);
  return names;
}

// Looks the name up in kStates; an unknown name or a failed Create gives an empty Preview with a
// null window.
Preview CreateMainPreview(const std::string& state) {
  for (const MainState& candidate : kStates) {
    if (state != candidate.name) continue;
    auto window = std::make_unique<MainPreview>(candidate);
    if (!window->Create(nullptr, QStringLiteral("Preview"))) return {};
    std::vector<TextVariants> variants = window->Variants();
    return {std::move(window), std::move(variants)};
  }
  return {};
}

}  // namespace vht::skinpreview
