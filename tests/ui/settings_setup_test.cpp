// The settings window, the install-path dialog and the disk-space boxes on the real
// resource pack: what confirm applies and cancel drops, the speed edits' corrections
// and keys, the language list, the tabs following the scroll, the buttons following
// the pipeline, the game folder taken at once, the install dialog's space lines and
// answers, and the exact English texts of the disk-space boxes. The file system's free
// space comes from a test Env.
#include "base/json_util.h"
#include "ui/dialogs/progress_text.h"
#include "update/state.h"
#include "ui/dialogs_fixture.h"

namespace vht::ui {
namespace {

using namespace fixture;

// --- Settings window: confirm applies the working copy, every other close drops it ---

struct EditCase {
  // Checks the settings window and the install-path dialog on the real resource pack through the
  // DialogsTest fixture. Edits go into the form's working copy and reach the context and
  // save/EnvConfig.json only when confirmed; speed edits are corrected when the field is left; and
  // the published pipeline state decides which buttons are enabled. Folder pickers are answered
  // through AnswerPicker, and free space comes from env.freeBytes, where -1 means the space cannot
  // be told. Each test cancels or closes what it opens and drains, so the next case starts from a
  // closed window and unchanged settings.
  const char* what;
  std::function<void(SettingForm*)> edit;
  std::function<bool(const UserSettings&)> changed;
};

// Each edit moves a setting away from its default, and its predicate is true exactly when that
// moved value is present; the test asserts the predicate is false before every case.
std::vector<EditCase> EditCases() {
  return {
      {"close to tray", [](SettingForm* f) { Choose(f, "option_trayicon"); },
       [](const UserSettings& s) { return s.closeToHide; }},
      {"automatic update off", [](SettingForm* f) { Choose(f, "option_off"); },
       [](const UserSettings& s) { return !s.autoUpdate; }},
      {"download limit on", [](SettingForm* f) { Choose(f, "option_limit_speed"); },
       [](const UserSettings& s) { return s.downloadLimit; }},
      {"pre-download limit on", [](SettingForm* f) { Choose(f, "predlc_option_limit_speed"); },
       [](const UserSettings& s) { return s.predlcLimit; }},
      {"language from the list",
       [](SettingForm* f) {
         auto* combo = f->Find<kit::Combo>("combo_set_language");
         // Clicking the combo opens its menu as a QMenu child of the form; the entry is picked by
         // triggering its action, and the menu is closed afterwards.
         QTest::mouseClick(f, Qt::LeftButton, {}, combo->Rect().center());
         auto* menu = f->findChild<QMenu*>();
         ASSERT_NE(menu, nullptr);
         for (QAction* action : menu->actions()) {
           if (action->text() == QStringLiteral("Deutsch")) action->trigger();
         }
         menu->close();
       },
       [](const UserSettings& s) { return s.languageType == LanguageIndexForCode("de"); }},
  };
}

TEST_F(DialogsTest, SettingsConfirmAppliesAndSavesTheEditsCancelDropsThem) {
  for (const EditCase& c : EditCases()) {
    // Each edit is paired with all three buttons; only btn_confirm may apply the edit and save it.
    for (const char* close : {"btn_cancel", "btn_close", "btn_confirm"}) {
      SCOPED_TRACE(std::string(c.what) + " then " + close);
      const UserSettings before = context.SettingsSnapshot();
      ASSERT_FALSE(c.changed(before));
      settingAnswers.clear();
      SettingForm* form = OpenSettings();
      ASSERT_NE(form, nullptr);
      // The owner is disabled while the settings window is open and enabled again once it closes.
      EXPECT_FALSE(owner->isEnabled());
      c.edit(form);
      EXPECT_TRUE(c.changed(form->Working()));
      // The edit shows in the working copy at once but must not reach the context before confirm.
      EXPECT_FALSE(c.changed(context.SettingsSnapshot())) << "applied before confirm";
      Click(form, close);
      Drain();
      const bool confirmed = std::string(close) == "btn_confirm";
      EXPECT_EQ(settingAnswers, std::vector<bool>{confirmed});
      EXPECT_EQ(FindOpenWindow<SettingForm>(), nullptr);
      EXPECT_TRUE(owner->isEnabled());
      UserSettings saved;
      // The saved file is reloaded on every case, so a change that was only kept in memory would
      // fail the check.
      ASSERT_TRUE(LoadUserSettings(dir / "save/EnvConfig.json", &saved));
      EXPECT_EQ(c.changed(context.SettingsSnapshot()), confirmed);
      EXPECT_EQ(c.changed(saved), confirmed);
      if (confirmed) {
        // Confirmed edits are undone so the next case's precondition holds again.
        ASSERT_TRUE(context.ApplySettings(before).any);  // back for the next case
      }
    }
  }
}

TEST_F(DialogsTest, SettingsKeysAndSystemCloseAnswer) {
  struct Case {
    const char* what;
    std::function<void(SettingForm*)> close;
    bool confirmed;
  };
  // Only Enter confirms. Escape, closing the window and hiding it to the tray all answer false and
  // drop the edit.
  const Case cases[] = {
      {"Enter", [](SettingForm* f) { QTest::keyClick(f, Qt::Key_Return); }, true},
      {"Escape", [](SettingForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, false},
      {"window close", [](SettingForm* f) { f->close(); }, false},
      {"hide to tray", [](SettingForm*) { CloseOpenSettingForm(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settingAnswers.clear();
    SettingForm* form = OpenSettings();
    ASSERT_NE(form, nullptr);
    Choose(form, "option_trayicon");
    c.close(form);
    Drain();
    EXPECT_EQ(settingAnswers, std::vector<bool>{c.confirmed});
    EXPECT_EQ(context.SettingsSnapshot().closeToHide, c.confirmed);
    // After a confirmed case the tray option is switched back, so the next case starts with it
    // off.
    if (c.confirmed) {
      UserSettings back = context.SettingsSnapshot();
      back.closeToHide = false;
      context.ApplySettings(back);
    }
  }
}

TEST_F(DialogsTest, SpeedEditsCorrectTheirNumbers) {
  struct Case {
    const char* typed;
    const char* whileTyping;
    int32_t stored;
  };
  // Typed text, the text while typing, and the value kept after leaving: "50" rises to 100,
  // "99999" is held at 10240 as it is typed, an empty field becomes 100, and "2048" stays.
  const Case cases[] = {{"50", "50", 100}, {"99999", "10240", 10240}, {"", "", 100}, {"2048", "2048", 2048}};
  for (const char* name : {"text_speed", "predlc_text_speed"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " typed " + c.typed);
      SettingForm* form = OpenSettings();
      ASSERT_NE(form, nullptr);
      Choose(form, std::string(name) == "text_speed" ? "option_limit_speed" : "predlc_option_limit_speed");
      auto* edit = form->Find<kit::Edit>(name);
      ASSERT_TRUE(edit && edit->IsEnabled());
      auto* pages = form->Find<kit::ListBox>("setting_pages");
      // The offset puts the edit's top at the list's centre. A speed edit scrolled out of view has
      // its widget hidden, and focus would then fail.
      pages->ScrollTo(edit->Rect().top() - pages->Rect().center().y(), false);  // brought into view
      form->LayoutNow();
      form->SetFocusControl(edit);
      ASSERT_TRUE(edit->Field()->hasFocus());
      edit->Field()->selectAll();
      QTest::keyClick(edit->Field(), Qt::Key_Backspace);
      QTest::keyClicks(edit->Field(), c.typed);
      EXPECT_EQ(edit->EditText().toStdString(), c.whileTyping);
      // Tab moves focus out of the field, and the correction happens on leaving.
      QTest::keyClick(edit->Field(), Qt::Key_Tab);  // leaves the field
      Drain();
      EXPECT_FALSE(edit->Field()->hasFocus());
      EXPECT_EQ(edit->EditText().toStdString(), std::to_string(c.stored));
      const UserSettings& working = form->Working();
      // Each edit writes its own field of the working copy: downloadSpeed or predlcSpeed.
      EXPECT_EQ(std::string(name) == "text_speed" ? working.downloadSpeed : working.predlcSpeed, c.stored);
      // Cancel drops the working copy, so every case starts from the stored speeds again.
      form->Cancel();
      Drain();
    }
  }
}

TEST_F(DialogsTest, SpeedEditsAreEnabledOnlyWithTheirLimit) {
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  const QColor off = kit::Resources::Instance().Colors().at("text_off");
  // Each group holds the no-limit option, the limit option and the edit they control.
  const std::tuple<const char*, const char*, const char*> groups[] = {
      {"option_nolimit_speed", "option_limit_speed", "text_speed"},
      {"predlc_option_nolimit_speed", "predlc_option_limit_speed", "predlc_text_speed"}};
  for (const auto& [noLimit, limit, editName] : groups) {
    SCOPED_TRACE(editName);
    auto* edit = form->Find<kit::Edit>(editName);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_FALSE(edit->Field()->isEnabled());
    // A disabled edit uses the skin's "text_off" colour and still shows 4096.
    EXPECT_EQ(edit->Field()->palette().color(QPalette::Disabled, QPalette::Text), off);
    EXPECT_EQ(edit->EditText(), QStringLiteral("4096"));
    Choose(form, limit);
    EXPECT_TRUE(edit->Field()->isEnabled());
    Choose(form, noLimit);
    EXPECT_FALSE(edit->Field()->isEnabled());
  }
}

TEST_F(DialogsTest, EnterInTheDownloadSpeedKeepsTheWindowOpenButConfirmsElsewhere) {
  for (const char* name : {"text_speed", "predlc_text_speed"}) {
    SCOPED_TRACE(name);
    settingAnswers.clear();
    SettingForm* form = OpenSettings();
    ASSERT_NE(form, nullptr);
    // Both limits are switched on, so either edit takes focus and keys.
    Choose(form, "option_limit_speed");
    Choose(form, "predlc_option_limit_speed");
    auto* edit = form->Find<kit::Edit>(name);
    form->SetFocusControl(edit);
    QTest::keyClick(edit->Field(), Qt::Key_Return);
    Drain();
    // Enter in the download speed edit only leaves the field, while Enter in the pre-download
    // speed edit confirms the whole window.
    const bool keepsOpen = std::string(name) == "text_speed";
    EXPECT_EQ(FindOpenWindow<SettingForm>() != nullptr, keepsOpen);
    if (keepsOpen) {
      // Leaving clears the form's focus control and gives no answer.
      EXPECT_EQ(form->FocusControl(), nullptr);
      EXPECT_TRUE(settingAnswers.empty());
      form->SetFocusControl(edit);
      QTest::keyClick(edit->Field(), Qt::Key_Escape);
      Drain();
      EXPECT_EQ(FindOpenWindow<SettingForm>(), form) << "Escape in the edit only leaves it";
      form->Cancel();
      Drain();
    } else {
      EXPECT_EQ(settingAnswers, std::vector<bool>{true});
    }
  }
}

TEST_F(DialogsTest, LanguageListLeavesJapaneseOutAndFallsBackToItsFirstEntry) {
  struct Case {
    int languageType;
    const char* shown;
  };
  // Japanese and index 0 both fall back to the list's first entry, English; Arabic shows its own
  // name.
  const Case cases[] = {{LanguageIndexForCode("ar"), "العربية"}, {kJapaneseIndex, "English"}, {0, "English"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languageType);
    UserSettings settings = context.SettingsSnapshot();
    settings.languageType = c.languageType;
    context.ApplySettings(settings);
    SettingForm* form = OpenSettings();
    ASSERT_NE(form, nullptr);
    auto* combo = form->Find<kit::Combo>("combo_set_language");
    ASSERT_NE(combo, nullptr);
    // One language is missing from the list, the Japanese entry checked below.
    EXPECT_EQ(combo->Count(), kLanguageCount - 1);
    for (int i = 0; i < combo->Count(); ++i) EXPECT_NE(combo->ItemText(i), QStringLiteral("日本語"));
    EXPECT_EQ(combo->Text(), QString::fromUtf8(c.shown));
    // The fallback only changes what the combo shows, never the working copy.
    EXPECT_EQ(form->Working().languageType, c.languageType) << "showing a fallback changes nothing";
    form->Cancel();
    Drain();
  }
}

// --- Tabs and scrolling ---

TEST_F(DialogsTest, TabsScrollToTheirPageAndFollowTheWheelAndTheThumb) {
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  auto* tabs = form->Find<kit::ListBox>("setting_btns");
  auto* pages = form->Find<kit::ListBox>("setting_pages");
  ASSERT_TRUE(tabs && pages);
  // The first tab is selected and the pages are unscrolled when the window opens.
  EXPECT_EQ(form->CurrentTab(), 0);
  EXPECT_EQ(pages->ScrollOffset(), 0);

  ShowPage(form, 2);
  EXPECT_EQ(form->CurrentTab(), 2);
  // The speed edits' own widgets are clipped with the page they scrolled away with.
  EXPECT_FALSE(form->Find<kit::Edit>("text_speed")->Field()->isVisible());
  // The third page cannot reach the top, so showing it scrolls to the maximum offset.
  EXPECT_EQ(pages->ScrollOffset(), pages->MaxScrollOffset());
  EXPECT_EQ(pages->ItemAt(2)->Rect().top(), pages->ItemAt(0)->Rect().top() + pages->ScrollOffset());
  auto tabNameEnabled = [&](int i) { return tabs->ItemAt(i)->FindByName("tab_name")->IsEnabled(); };
  // The selected tab's name is shown disabled and the others enabled.
  EXPECT_FALSE(tabNameEnabled(2));
  EXPECT_TRUE(tabNameEnabled(0));

  // The wheel back to the top selects the first tab.
  for (int i = 0; i < 40; ++i) pages->OnWheel(120);
  form->LayoutNow();
  EXPECT_EQ(pages->ScrollOffset(), 0);
  EXPECT_EQ(form->CurrentTab(), 0);
  EXPECT_FALSE(tabNameEnabled(0));
  // Scrolling only as far as the speed edit keeps the first tab selected and shows the edit's
  // widget again.
  pages->ScrollTo(form->Find<kit::Edit>("text_speed")->Rect().top() - pages->Rect().center().y(), false);
  form->LayoutNow();
  EXPECT_EQ(form->CurrentTab(), 0);
  EXPECT_TRUE(form->Find<kit::Edit>("text_speed")->Field()->isVisible());

  // Dragging the thumb to the bottom of its track scrolls to the end.
  const QRect area = pages->Rect();
  // The thumb sits at the top of the track near the right edge; the move carries the left button
  // as held.
  const QPoint thumbTop(area.right() - 2, area.top() + 4);
  QTest::mousePress(form, Qt::LeftButton, {}, thumbTop);
  // The pointer is dragged 200 px below the list, and the offset is clamped at its maximum.
  QMouseEvent move(QEvent::MouseMove, QPointF(area.right() - 2, area.bottom() + 200), form->mapToGlobal(QPointF(0, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form, &move);
  QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(area.right() - 2, area.bottom()));
  form->LayoutNow();
  EXPECT_EQ(pages->ScrollOffset(), pages->MaxScrollOffset());
  EXPECT_EQ(form->CurrentTab(), 2);
}

// --- Buttons that start pipeline work follow the pipeline ---

TEST_F(DialogsTest, PipelineButtonsFollowTheStatusRefresh) {
  struct Case {
    const char* what;
    StateSummary current;
    bool findEnabled;
    bool workEnabled;
  };
  // The find button is disabled only while the game stage downloads. The work buttons are enabled
  // with no state or when the game stage is idle, and disabled whenever the launcher stage runs.
  const Case cases[] = {
      {"no state", {}, true, true},
      {"game stage downloading", SummaryOf(StateType::kDownloadFiles, true), false, false},
      {"game stage idle", SummaryOf(StateType::kEnterGame, true), true, true},
      {"launcher stage idle", SummaryOf(StateType::kEnterGame, false), true, false},
      {"launcher stage checking", SummaryOf(StateType::kCheckVersion, false), true, false},
  };
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    context.PublishPipeline(c.current, {});
    // The refresh makes the open window read the newly published state.
    RefreshOpenSettingForm();
    EXPECT_EQ(form->FindControl("btn_find_game")->IsEnabled(), c.findEnabled);
    for (const char* name : {"btn_repair_game", "btn_launcher_update", "btn_game_update"}) {
      EXPECT_EQ(form->FindControl(name)->IsEnabled(), c.workEnabled) << name;
    }
  }
}

TEST_F(DialogsTest, VersionPageShowsBothVersions) {
  context.worker.localLauncherVersion = "2.4.1";
  context.worker.localGameVersionDisplay = "1.8.3";
  context.PublishPipeline({}, {});
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(LabelText(form, "label_launcher_version"), QStringLiteral("Current version: 2.4.1"));
  EXPECT_EQ(LabelText(form, "label_game_version"), QStringLiteral("Current version: 1.8.3"));
}

TEST_F(DialogsTest, RepairClosesTheWindowAsCancelled) {
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  Choose(form, "option_trayicon");
  ShowPage(form, 1);
  Click(form, "btn_repair_game");
  Drain();
  EXPECT_EQ(FindOpenWindow<SettingForm>(), nullptr);
  EXPECT_EQ(settingAnswers, std::vector<bool>{false});
  // The repair closes the window with answer false, so the unconfirmed tray edit is dropped.
  EXPECT_FALSE(context.SettingsSnapshot().closeToHide);
}

// --- The game folder ---

TEST_F(DialogsTest, GameFolderIsTakenAtOnceOnlyWhenItHoldsTheGame) {
  // Only a folder holding TARN.exe counts as a game folder.
  const std::string withGame = dir.Write("other/TARN.exe", "stand-in");
  const std::string gameFolder = dir / "other";
  const std::string empty = dir / "empty";
  CreateDirectoryTree(empty);
  const std::string before = context.SettingsSnapshot().gamePath;

  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ShowPage(form, 1);
  EXPECT_EQ(form->CurrentTab(), 1);
  Click(form, "btn_find_game");
  // A folder without the game leaves the path as it was and opens an error box.
  AnswerPicker(form, empty);
  EXPECT_EQ(context.SettingsSnapshot().gamePath, before);
  auto* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(LabelText(box, "content"), kit::Resources::Instance().Text("STRING_ERROR_INVALID_GAME_PATH"));
  box->Close();
  Drain();

  Click(form, "btn_find_game");
  // An empty answer means the picker was closed without a choice, and nothing changes.
  AnswerPicker(form, "");  // closed without a choice
  EXPECT_EQ(context.SettingsSnapshot().gamePath, before);

  mainMessages.clear();
  Click(form, "btn_find_game");
  AnswerPicker(form, gameFolder);
  // A valid folder is stored at once, without confirm, and the main window is asked to refresh its
  // status.
  EXPECT_EQ(context.SettingsSnapshot().gamePath, gameFolder);
  EXPECT_EQ(LabelText(form, "text_game_path").toStdString(), gameFolder);
  EXPECT_EQ(mainMessages, std::vector<uint32_t>{kMsgRefreshStatus});
  form->Cancel();
  Drain();
  // Cancel drops only the working copy; the folder was stored outside it.
  EXPECT_EQ(context.SettingsSnapshot().gamePath, gameFolder) << "kept after cancel";
}

// The picker does not hold the pipeline: a game update that began while it was open
// keeps its folder, and the folder picked meanwhile is dropped.
TEST_F(DialogsTest, AGameFolderPickedWhileAGameUpdateBeganIsDropped) {
  const std::string gameFolder = dir / "other";
  dir.Write("other/TARN.exe", "stand-in");
  const std::string before = context.SettingsSnapshot().gamePath;
  SettingForm* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  ShowPage(form, 1);
  Click(form, "btn_find_game");
  // Published while the picker is open: a game-stage apply disables the find button and makes the
  // later answer be dropped without a box.
  context.PublishPipeline(SummaryOf(StateType::kApplyUpdate, true), {});  // the game stage applies
  AnswerPicker(form, gameFolder);
  EXPECT_EQ(context.SettingsSnapshot().gamePath, before);
  EXPECT_FALSE(form->FindControl("btn_find_game")->IsEnabled());
  EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
  form->Cancel();
  Drain();
}

// --- Install-path dialog ---

TEST(InstallFolderTest, GoesBelowThePickedFolder) {
  // The fixed game folder name goes under the picked folder; a trailing slash or the root does not
  // give a doubled slash.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/Varnholt Game"}, {"/games", "/games/Varnholt Game"}, {"/games/", "/games/Varnholt Game"}};
  for (const auto& [parent, folder] : cases) EXPECT_EQ(InstallFolderIn(parent), folder) << parent;
}

TEST_F(DialogsTest, InstallDialogShowsNeededAndFreeSpaceRedWhenTooLittle) {
  struct Case {
    int64_t freeBytes;
    const char* freeText;
    const char* color;
  };
  // 4 GiB (1 << 32) is needed. 1 << 32 - 1 bytes still prints as " 4.00G" but is red, because the
  // comparison uses bytes and not the rounded text. Numbers are padded to six characters: " 1.50G"
  // against "20.00G".
  const Case cases[] = {{int64_t{3} << 29, "Available disk space:  1.50G", "red"},
                        {int64_t{800} << 20, "Available disk space: 800.00M", "red"},
                        {(int64_t{1} << 32) - 1, "Available disk space:  4.00G", "red"},
                        {int64_t{1} << 32, "Available disk space:  4.00G", "graya2"},
                        {int64_t{20} << 30, "Available disk space: 20.00G", "graya2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeText);
    env.freeBytes = c.freeBytes;
    SetupPathForm* form = OpenSetup();
    ASSERT_NE(form, nullptr);
    // The dialog opens showing the stored game path.
    EXPECT_EQ(LabelText(form, "text_set_path").toStdString(), context.SettingsSnapshot().gamePath);
    EXPECT_EQ(LabelText(form, "lable_need_space"), QStringLiteral("Required disk space:  4.00G"));
    EXPECT_EQ(LabelText(form, "lable_free_space"), QString::fromUtf8(c.freeText));
    EXPECT_EQ(form->Find<kit::Label>("lable_free_space")->TextColor(kit::ControlState::kNormal),
              kit::Resources::Instance().Colors().at(c.color));
    form->Close();
    Drain();
  }
}

TEST_F(DialogsTest, InstallDialogAnswersOnceForEveryWayOfClosing) {
  struct Case {
    const char* what;
    std::function<void(SetupPathForm*)> close;
    int answer;
  };
  // Install and Enter answer 1; every other way of closing answers 0. Each answer comes exactly
  // once.
  const Case cases[] = {
      {"install", [](SetupPathForm* f) { Click(f, "btn_ok"); }, 1},
      {"Enter", [](SetupPathForm* f) { QTest::keyClick(f, Qt::Key_Return); }, 1},
      {"close button", [](SetupPathForm* f) { Click(f, "btn_close"); }, 0},
      {"Escape", [](SetupPathForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, 0},
      {"window close", [](SetupPathForm* f) { f->close(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setupAnswers.clear();
    SetupPathForm* form = OpenSetup();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(owner->isEnabled());
    c.close(form);
    Drain();
    EXPECT_EQ(setupAnswers, std::vector<int>{c.answer});
    EXPECT_EQ(FindOpenWindow<SetupPathForm>(), nullptr);
    EXPECT_TRUE(owner->isEnabled());
  }
}

TEST_F(DialogsTest, InstallDialogKeepsAPickedFolderAfterCancel) {
  const std::string parent = dir / "drive";
  CreateDirectoryTree(parent);
  // The free space changes between opening and picking, so the free line must be read again for
  // the new folder: 2 GiB shows " 2.00G".
  env.freeBytes = int64_t{5} << 30;
  SetupPathForm* form = OpenSetup();
  ASSERT_NE(form, nullptr);
  env.freeBytes = int64_t{2} << 30;
  Click(form, "btn_change");
  AnswerPicker(form, parent);
  EXPECT_EQ(LabelText(form, "text_set_path").toStdString(), parent + "/Varnholt Game");
  EXPECT_EQ(LabelText(form, "lable_free_space"), QStringLiteral("Available disk space:  2.00G"));
  // The picked folder is stored at once and survives the close.
  EXPECT_EQ(context.SettingsSnapshot().gamePath, parent + "/Varnholt Game");
  Click(form, "btn_close");
  Drain();
  EXPECT_EQ(setupAnswers, std::vector<int>{0});
  EXPECT_EQ(context.SettingsSnapshot().gamePath, parent + "/Varnholt Game");
}

// A folder chosen in the install dialog is stored and saved at once; it is no change of
// the settings window, so no settings report goes out.
TEST_F(DialogsTest, AFolderChosenInTheInstallDialogIsSavedWithoutASettingsReport) {
  int reports = 0;
  // The listener counts reports; it is cleared at the end because it captures the local counter.
  context.SetSettingsListener([&reports](const SettingsChanges&, const UserSettings&) { ++reports; });
  CreateDirectoryTree(dir / "drive");
  SetupPathForm* form = OpenSetup();
  ASSERT_NE(form, nullptr);
  Click(form, "btn_change");
  AnswerPicker(form, dir / "drive");
  Json::Value saved;
  ASSERT_TRUE(ParseJson(dir.Read("save/EnvConfig.json"), &saved));
  // The saved file already holds the new path with the game folder name appended.
  EXPECT_EQ(saved["gamePath"].asString(), dir / "drive/Varnholt Game");
  EXPECT_EQ(reports, 0);
  context.SetSettingsListener(nullptr);
}

TEST_F(DialogsTest, InstallDialogRefusesAFolderWhoseSpaceCannotBeTold) {
  const std::string before = context.SettingsSnapshot().gamePath;
  SetupPathForm* form = OpenSetup();
  ASSERT_NE(form, nullptr);
  const QString shown = LabelText(form, "text_set_path");
  // A free size of -1 means the space cannot be told for the folder picked next.
  env.freeBytes = -1;
  CreateDirectoryTree(dir / "elsewhere");
  Click(form, "btn_change");
  AnswerPicker(form, dir / "elsewhere");
  auto* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(LabelText(box, "content"),
            QStringLiteral("Unable to calculate available disk space. Select another directory."));
  // A refused folder leaves both the shown path and the stored path unchanged.
  EXPECT_EQ(LabelText(form, "text_set_path"), shown);
  EXPECT_EQ(context.SettingsSnapshot().gamePath, before);
}

TEST_F(DialogsTest, ClosingTheInstallDialogDropsThePickersLaterAnswer) {
  const std::string before = context.SettingsSnapshot().gamePath;
  SetupPathForm* form = OpenSetup();
  ASSERT_NE(form, nullptr);
  Click(form, "btn_change");
  // QPointer becomes null once the picker is destroyed, which is what the check after closing
  // relies on.
  QPointer<QFileDialog> picker = form->findChild<QFileDialog*>();
  ASSERT_FALSE(picker.isNull());
  // The selection is emitted while the dialog is still open, yet after closing and draining the
  // path must be the one from before.
  emit picker->fileSelected(QString::fromStdString(dir / "late"));
  form->Close();
  Drain();
  EXPECT_TRUE(picker.isNull());
  EXPECT_EQ(context.SettingsSnapshot().gamePath, before);
}

TEST_F(DialogsTest, FoldersKeepTheirOrderInRightToLeftWindows) {
  const QString folder = QString::fromStdString(context.SettingsSnapshot().gamePath);
  // In Arabic the folder is framed by this mark on both sides, in both the install dialog and the
  // settings window.
  const QString mark(QChar(0x200E));
  for (const auto& [lang, shown] : {std::pair{"en", folder}, std::pair{"ar", mark + folder + mark}}) {
    SCOPED_TRACE(lang);
    ASSERT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", lang));
    SetupPathForm* setup = OpenSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(LabelText(setup, "text_set_path"), shown);
    setup->Close();
    Drain();
    SettingForm* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(LabelText(settings, "text_game_path"), shown);
    settings->Cancel();
    Drain();
  }
}

TEST(DownloadShareTextTest, PercentFirstExceptInTurkishAndFramedInArabic) {
  const std::string mark = "\xE2\x80\x8E";
  // The percent has two decimals padded to width 5 (5.5 gives " 5.50"). Turkish puts the sign
  // first, and Arabic frames the whole text with a mark on each side.
  const std::tuple<const char*, double, std::string> cases[] = {
      {"en", 45.0, "45.00% ( 1.20G/ 2.40G)"},
      {"de", 5.5, " 5.50% ( 1.20G/ 2.40G)"},
      {"tr", 45.0, "%45.00 ( 1.20G/ 2.40G)"},
      {"ar", 45.0, mark + "45.00% ( 1.20G/ 2.40G)" + mark},
  };
  for (const auto& [code, percent, text] : cases) {
    EXPECT_EQ(DownloadShareText(percent, " 1.20G", " 2.40G", LanguageIndexForCode(code)), text) << code;
  }
}

// --- The disk-space boxes, exactly as an English player reads them ---

struct SpaceBox {
  QString content;
  QString no;
  QString yes;
};

SpaceBox ShownBox() {
  Drain();
  auto* box = FindOpenWindow<MsgBox>();
  // With no box, the content marks it and both buttons are empty.
  if (!box) return {"<no box>", {}, {}};
  auto visibleText = [box](const char* name) {
    auto* button = box->Find<kit::Button>(name);
    // A hidden button counts as empty, so a one-button box shows an empty no.
    return button && button->IsVisible() ? button->Text() : QString();
  };
  SpaceBox shown{LabelText(box, "content"), visibleText("btn_no"), visibleText("btn_yes")};
  EXPECT_EQ(LabelText(box, "title"), QStringLiteral("NOTICE"));
  // Each box is closed after reading, so the next check finds only the box it opens.
  box->Close();
  Drain();
  return shown;
}

TEST_F(DialogsTest, DiskSpaceBoxesShowTheirExactEnglishTexts) {
  env.freeBytes = int64_t{3} << 30;
  // With 3 GiB free of 4 GiB needed, the install check refuses and shows a box with only CONFIRM.
  EXPECT_FALSE(CheckInstallSpace(context, [](int) {}));
  SpaceBox install = ShownBox();
  EXPECT_EQ(install.content, QStringLiteral("Not enough disk space.  4.00G needed."));
  EXPECT_EQ(install.no, QString());
  EXPECT_EQ(install.yes, QStringLiteral("CONFIRM"));

  // The update check shows the disk's mount point in place of %1 and offers CANCEL and CONTINUE.
  EXPECT_FALSE(CheckUpdateSpace(context, 0, [](int) {}));
  SpaceBox update = ShownBox();
  EXPECT_EQ(update.content,
            QStringLiteral("You do not have  4.00G of available space on disk(s) %1. Insufficient space may "
                           "cause the game to not work properly. Continue downloading?")
                .arg(QString::fromStdString(platform::MountPointOf(dir.path()))));
  EXPECT_EQ(update.no, QStringLiteral("CANCEL"));
  EXPECT_EQ(update.yes, QStringLiteral("CONTINUE"));

  env.freeBytes = -1;
  // Space that cannot be told lets the install check pass, yet it still shows a box asking for
  // another folder.
  EXPECT_TRUE(CheckInstallSpace(context, [](int) {}));
  SpaceBox unknown = ShownBox();
  EXPECT_EQ(unknown.content, QStringLiteral("Unable to calculate available disk space. Select another directory."));
  EXPECT_EQ(unknown.yes, QStringLiteral("CONFIRM"));
}

}  // namespace
}  // namespace vht::ui
