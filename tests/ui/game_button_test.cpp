// The main window's reading of the pipeline without a window: the busy test, the game
// button's look in every pipeline situation (including when it starts a pass by
// itself), what a click asks for and reports, the activity page's address, the link
// bar's report names and the download line's numbers.
#include <gtest/gtest.h>

#include "ui/main/game_button.h"
#include "ui/main/web_content.h"
#include "update/state.h"

namespace vht::ui {
namespace {

// Shorthand so each table row can name a pipeline summary by its state type and whether it belongs
// to the game stage.
StateSummary State(StateType type, bool isGame) { return SummaryOf(type, isGame); }

// One row of the busy table: a label printed on failure, the summary under test, and the three
// flags that summary must carry.
struct BusyCase {
  const char* what;
  StateSummary state;
  bool busy;
  bool checking;
  bool holdsPreDownload;
};

// The table shows the rule: a launcher-stage summary is busy in every state, even idle and error,
// while a game-stage one is busy only from compare through apply. Checking holds only in prepare
// and compare, pre-download in prepare, compare, download and apply. A default summary has all
// three off.
TEST(PipelineStatusTest, BusyTestFollowsTheStageAndTheType) {
  const BusyCase cases[] = {
      {"no state", {}, false, false, false},
      {"launcher prepare", State(StateType::kPrepare, false), true, true, true},
      {"launcher idle", State(StateType::kEnterGame, false), true, false, false},
      {"launcher error", State(StateType::kException, false), true, false, false},
      {"game compare", State(StateType::kCheckVersion, true), true, true, true},
      {"game patch list", State(StateType::kRequestPatch, true), true, false, false},
      {"game download", State(StateType::kDownloadFiles, true), true, false, true},
      {"game apply", State(StateType::kApplyUpdate, true), true, false, true},
      {"game idle", State(StateType::kEnterGame, true), false, false, false},
      {"game error", State(StateType::kException, true), false, false, false},
  };
  // Each flag is checked on its own, so one row can report several mismatches under its label.
  for (const BusyCase& c : cases) {
    EXPECT_EQ(c.state.busy, c.busy) << c.what;
    EXPECT_EQ(c.state.checking, c.checking) << c.what;
    EXPECT_EQ(c.state.holdsPreDownload, c.holdsPreDownload) << c.what;
  }
}

// Facts in, expected look out; the label names the row when a field differs.
struct LookCase {
  const char* what;
  GameButtonFacts facts;
  GameButtonLook look;
};

// Starts from the common case (game installed, game stage idle, automatic updates on) and lets
// each row change only what makes it different. The rows' lambdas set several fields in one
// statement with the comma operator.
GameButtonFacts Facts(std::function<void(GameButtonFacts&)> change) {
  GameButtonFacts facts;
  facts.current = State(StateType::kEnterGame, true);
  facts.gameInstalled = true;
  facts.autoUpdate = true;
  change(facts);
  return facts;
}

// Rows read as rules. An unfinished download resumes by itself only when no box or error has been
// shown and the game is not running. An update starts by itself only with automatic updates on and
// no box open now; a box closed earlier does not block it. A launcher-stage check or download
// disables the button. A paused game download gives the paused text with forceText off.
TEST(PipelineStatusTest, GameButtonLookInEverySituation) {
  const LookCase cases[] = {
      {"not installed", Facts([](auto& f) { f.gameInstalled = false; }), {kGetGame, true, true, kAssetSetup}},
      {"installed, current", Facts([](auto&) {}), {kStartGame, true, true, kAssetNone}},
      {"unfinished install resumes",
       Facts([](auto& f) { f.gameInstalled = false, f.unfinishedUpdate = true; }),
       {kContinueDownload, true, true, kAssetNone, GameButtonStart::kContinue}},
      {"unfinished, a box was shown",
       Facts([](auto& f) { f.unfinishedUpdate = true, f.messageBoxShown = true; }),
       {kContinueDownload, true, true, kAssetNone}},
      {"unfinished, an error was shown",
       Facts([](auto& f) { f.unfinishedUpdate = true, f.errorShown = true; }),
       {kContinueDownload, true, true, kAssetNone}},
      {"unfinished, the game runs", Facts([](auto& f) { f.unfinishedUpdate = true, f.gameRunning = true; }),
       {kContinueDownload, true, true, kAssetNone}},
      {"update starts by itself", Facts([](auto& f) { f.updateAvailable = true; }),
       {kUpdateGame, true, true, kAssetNone, GameButtonStart::kUpdate}},
      {"update, automatic updates off", Facts([](auto& f) { f.updateAvailable = true, f.autoUpdate = false; }),
       {kUpdateGame, true, true, kAssetNone}},
      {"update, a box is open (an earlier one does not count)",
       Facts([](auto& f) { f.updateAvailable = true, f.messageBoxOpen = true, f.messageBoxShown = true; }),
       {kUpdateGame, true, true, kAssetNone}},
      {"update after a closed box", Facts([](auto& f) { f.updateAvailable = true, f.messageBoxShown = true; }),
       {kUpdateGame, true, true, kAssetNone, GameButtonStart::kUpdate}},
      {"launcher check", Facts([](auto& f) { f.current = State(StateType::kPrepare, false); }),
       {kStartGame, true, false, kAssetCheck}},
      {"launcher download", Facts([](auto& f) { f.current = State(StateType::kDownloadFiles, false); }),
       {kStartGame, true, false, kAssetDownload}},
      {"game apply", Facts([](auto& f) { f.current = State(StateType::kApplyUpdate, true); }),
       {kStartGame, true, false, kAssetDownload}},
      {"game download paused",
       Facts([](auto& f) { f.current = State(StateType::kDownloadFiles, true), f.transfersPaused = true; }),
       {kDownloadPaused, false, false, kAssetDownload}},
      {"no state at all", Facts([](auto& f) { f.current = {}; }), {kStartGame, true, true, kAssetNone}},
  };
  // The comparisons cover every field, including startNow, which most rows leave at its default.
  for (const LookCase& c : cases) {
    const GameButtonLook look = DecideGameButton(c.facts);
    EXPECT_EQ(look.textId, c.look.textId) << c.what;
    EXPECT_EQ(look.forceText, c.look.forceText) << c.what;
    EXPECT_EQ(look.enabled, c.look.enabled) << c.what;
    EXPECT_EQ(look.page, c.look.page) << c.what;
    EXPECT_EQ(look.startNow, c.look.startNow) << c.what;
  }
}

// Per button text: whether a click first checks install space, restarts the pipeline and honours
// the setting that disables entering the game, plus the three event strings it reports.
TEST(PipelineStatusTest, ClicksAndTheirEvents) {
  struct Case {
    const char* textId;
    GameButtonClick click;
    const char* detail;
    const char* attribution;
    const char* action;
  };
  // Only "get game" checks space first; continue and update both honour the disable-auto-enter
  // setting, while play and get do not.
  const Case cases[] = {
      {kGetGame, {true, true, false}, "14", "click_launch_download_game", "install"},
      {kStartGame, {false, true, false}, "18", "click_launch_play_game", "play"},
      {kContinueDownload, {false, true, true}, "16", "click_launch_continue_download_game", "continue"},
      {kUpdateGame, {false, true, true}, "20", "click_launch_update_game", "update"},
  };
  for (const Case& c : cases) {
    const GameButtonClick click = ClickOfGameButton(c.textId);
    EXPECT_EQ(click.checkInstallSpace, c.click.checkInstallSpace) << c.textId;
    EXPECT_EQ(click.restart, c.click.restart) << c.textId;
    EXPECT_EQ(click.honourDisableAutoEnter, c.click.honourDisableAutoEnter) << c.textId;
    // An ASSERT ends the whole test, not just this row, so a missing entry leaves the later rows
    // unchecked.
    const GameButtonEvents* events = EventsOfGameButton(c.textId);
    ASSERT_NE(events, nullptr) << c.textId;
    EXPECT_STREQ(events->detailId, c.detail);
    EXPECT_STREQ(events->attribution, c.attribution);
    EXPECT_STREQ(events->action, c.action);
  }
  // The paused look starts nothing and reports nothing.
  EXPECT_FALSE(ClickOfGameButton(kDownloadPaused).restart);
  // No events entry exists for the paused text, so callers must handle a null pointer.
  EXPECT_EQ(EventsOfGameButton(kDownloadPaused), nullptr);
}

// A non-empty first argument replaces the page address entirely. Otherwise the language is
// appended with "&lang=", and an empty language falls back to "en". An empty page address stays
// empty even with a language given.
TEST(WebContentTest, ActivityPageAddress) {
  EXPECT_EQ(ActivityPageUrl("", "https://act.example/page?id=3", "de"), "https://act.example/page?id=3&lang=de");
  EXPECT_EQ(ActivityPageUrl("", "https://act.example/page?id=3", ""), "https://act.example/page?id=3&lang=en");
  EXPECT_EQ(ActivityPageUrl("http://127.0.0.1:8080/fixed", "https://act.example/p?x=1", "de"),
            "http://127.0.0.1:8080/fixed");
  EXPECT_EQ(ActivityPageUrl("", "", "de"), "");
}

// The "Forum_" prefix is stripped only at the start of the name, so "MyForum_x" is kept whole and
// a name without it passes through. The file and javascript schemes are both refused for the
// system browser.
TEST(WebContentTest, CommunityNamesAndLinkSchemes) {
  EXPECT_EQ(CommunityName("Forum_discord"), "discord");
  EXPECT_EQ(CommunityName("FAQ"), "FAQ");
  EXPECT_EQ(CommunityName("MyForum_x"), "MyForum_x");
  EXPECT_FALSE(OpenInSystemBrowser("file:///etc/passwd"));
  EXPECT_FALSE(OpenInSystemBrowser("javascript:alert(1)"));
}

}  // namespace
}  // namespace vht::ui
