// LauncherContext start-up from the files of the save folder, with defaults for
// everything missing, unreadable or of the wrong type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "context/launcher_context.h"
#include "context/net_bindings.h"
#include "context/run_overrides.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

class ContextTest : public testing::Test {
 protected:
  void SetUp() override {
    // The overrides are global and outlive a test, so each test starts from an empty set. LANG is
    // fixed to a British English locale, which maps to index 0. LC_ALL and LC_MESSAGES are cleared
    // so they cannot take precedence over LANG when the locale is looked up.
    Overrides() = RunOverrides{};
    ::setenv("LANG", "en_GB.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
  }
  // Uses the temporary folder both as the base folder (the first argument) and as the module
  // folder (the second). The result is returned as a unique_ptr so that callers can bind a
  // reference and restart as often as they need.
  std::unique_ptr<LauncherContext> Started() {
    auto context = std::make_unique<LauncherContext>(dir.path(), dir.path());
    context->Initialize();
    return context;
  }
  // If the file is missing or does not parse, the expectation fails and an empty value is
  // returned. Its subscripts then read as null, so asInt gives 0 and asBool gives false.
  Json::Value SavedJson(const std::string& name) {
    Json::Value v;
    EXPECT_TRUE(ParseJson(dir.Read("save/" + name), &v));
    return v;
  }
  test::TempDir dir;
};

// No files exist on this start. The language therefore comes from LANG: ru_RU maps to index 14 and
// code "ru". The game path defaults to the module folder plus "/Varnholt Game", and both
// EnvConfig.json and Log.json are written with default values.
TEST_F(ContextTest, FirstStartProposesTheDefaultFolderAndWritesDefaults) {
  ::setenv("LANG", "ru_RU.UTF-8", 1);
  auto started = Started();
  LauncherContext& context = *started;
  EXPECT_TRUE(context.Startup().isFirstLaunch);
  EXPECT_TRUE(context.ui.closeChoicePending);
  EXPECT_EQ(context.SettingsSnapshot().gamePath, dir.path() + "/Varnholt Game");
  EXPECT_EQ(context.SettingsSnapshot().languageType, 14);
  EXPECT_EQ(context.SettingsSnapshot().languageCode, "ru");
  EXPECT_EQ(SavedJson("EnvConfig.json")["languageType"].asInt(), 14);
  Json::Value log = SavedJson("Log.json");
  EXPECT_TRUE(log["firstInstall"].asBool());
  EXPECT_EQ(log["downloadSize"].asInt64(), 0);
  EXPECT_EQ(context.Startup().channel, "AppStore");
}

// A TARN.exe lying in the module folder makes that folder itself the proposed game path, instead
// of the "Varnholt Game" subfolder.
TEST_F(ContextTest, FirstStartBesideTheGameProposesThatFolder) {
  dir.Write("TARN.exe", "game");
  auto started = Started();
  LauncherContext& context = *started;
  EXPECT_EQ(context.SettingsSnapshot().gamePath, dir.path());
}

// downloadSpeed is stored as a string, so it is ignored and the default of 4096 stays.
// downloadSize is larger than 32 bits, so it must be read as a 64-bit value. downloadVersion is
// stored as a number, so it is dropped and reads back as an empty string.
TEST_F(ContextTest, LaterStartKeepsSettingsAndRewritesOnlyAMissingLog) {
  dir.Write("save/EnvConfig.json", R"({"gamePath": "/games/v", "downloadSpeed": "fast"})");
  dir.Write("save/Log.json", R"({"firstInstall": false, "downloadSize": 12345678901, "downloadVersion": 3})");
  auto started = Started();
  LauncherContext& context = *started;
  EXPECT_FALSE(context.Startup().isFirstLaunch);
  EXPECT_EQ(context.SettingsSnapshot().gamePath, "/games/v");
  EXPECT_EQ(context.SettingsSnapshot().downloadSpeed, 4096);
  EXPECT_FALSE(context.DownloadLogSnapshot().firstInstall);
  EXPECT_EQ(context.DownloadLogSnapshot().downloadSize, 12345678901);
  EXPECT_EQ(context.DownloadLogSnapshot().downloadVersion, "");

  // Only Log.json is removed. The restart must then recreate it with firstInstall set to true,
  // while EnvConfig.json is kept.
  std::remove((dir / "save/Log.json").c_str());
  auto restarted = Started();
  LauncherContext& again = *restarted;
  EXPECT_TRUE(again.DownloadLogSnapshot().firstInstall);
  EXPECT_TRUE(SavedJson("Log.json")["firstInstall"].asBool());
}

// Each case writes its own stored index and optional override, then starts a fresh context. The
// expected values show that an unknown override code leaves the stored choice in place, and that
// an out-of-range index is kept but shown in English.
TEST_F(ContextTest, LanguageIndexRules) {
  struct Case { const char* stored; const char* overrideCode; int index; const char* code; };
  const Case cases[] = {
      {"2", nullptr, 0, "en"},     // Japanese is never the interface language
      {"40", nullptr, 40, "en"},   // kept, but shown in English
      {"6", "ja", 0, "en"},
      {"6", "de", 15, "de"},
      {"6", "xx", 6, "fr"},        // unknown code: saved choice stays
  };
  for (const auto& c : cases) {
    dir.Write("save/EnvConfig.json", std::string(R"({"languageType": )") + c.stored + "}");
    // SetLanguage changes the global overrides, so they are reset before each case to keep one
    // case's code out of the next.
    Overrides() = RunOverrides{};
    if (c.overrideCode) Overrides().SetLanguage(c.overrideCode);
    auto started = Started();
    LauncherContext& context = *started;
    EXPECT_EQ(context.SettingsSnapshot().languageType, c.index) << c.stored << " " << (c.overrideCode ? c.overrideCode : "");
    EXPECT_EQ(context.SettingsSnapshot().languageCode, c.code);
  }
}

// A single string in GateURLs becomes a one-element list. The number in DlcURLs is skipped, while
// the strings around it are kept in order. A null UpdateInterval falls back to 0, and a numeric
// TrackURL falls back to an empty string.
TEST_F(ContextTest, GateConfigAcceptsAStringOrAnArray) {
  dir.Write("save/setting.json", R"({"GateKey": "K", "GateURLs": "https://g/", "DlcURLs": ["a", 5, "b"],
      "QaGate": true, "RefreshInterval": 10, "UpdateInterval": null, "TrackURL": 7, "CaFile": "/ca.pem"})");
  auto started = Started();
  LauncherContext& context = *started;
  EXPECT_EQ(context.Environment().gateKey, "K");
  EXPECT_EQ(context.Environment().gateUrls, std::vector<std::string>{"https://g/"});
  EXPECT_EQ(context.Environment().dlcUrls, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(context.Environment().qaGate);
  EXPECT_EQ(context.Environment().refreshInterval, 10);
  EXPECT_EQ(context.Environment().updateInterval, 0);
  EXPECT_EQ(context.Environment().trackUrl, "");
  EXPECT_EQ(context.Environment().caFile, "/ca.pem");
}

// The game's save folder is only consulted while the launcher's own save/gid.txt is absent. Once
// both files exist, the launcher's file decides.
TEST_F(ContextTest, GidOfTheLauncherWinsOverTheGames) {
  dir.Write("save/EnvConfig.json", R"({"gamePath": ")" + dir.path() + R"(/game"})");
  dir.Write("game/save/gid.txt", "from-game");
  EXPECT_EQ(Started()->Startup().gid, "from-game");
  dir.Write("save/gid.txt", "from-launcher");
  EXPECT_EQ(Started()->Startup().gid, "from-launcher");
}

// extra_config.txt is read as JSON. A missing file and a non-string install_package_type both
// leave the value empty.
TEST_F(ContextTest, InstallPackageType) {
  EXPECT_EQ(Started()->Startup().installPackageType, "");
  dir.Write("save/extra_config.txt", R"({"install_package_type": "full"})");
  EXPECT_EQ(Started()->Startup().installPackageType, "full");
  dir.Write("save/extra_config.txt", R"({"install_package_type": 1})");
  EXPECT_EQ(Started()->Startup().installPackageType, "");
}

// XDG_CONFIG_HOME is redirected so that the autostart desktop entry is written inside the
// temporary folder.
TEST_F(ContextTest, ApplySettingsSavesOnlyWhenSomethingChanged) {
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  auto started = Started();
  LauncherContext& context = *started;
  // The saved file is deleted first. Applying unchanged settings must then report no change and
  // must not write EnvConfig.json again.
  std::remove((dir / "save/EnvConfig.json").c_str());
  EXPECT_FALSE(context.ApplySettings(context.SettingsSnapshot()).any);
  EXPECT_FALSE(std::ifstream(dir / "save/EnvConfig.json").good());

  UserSettings edited = context.SettingsSnapshot();
  edited.automaticStart = true;
  edited.languageType = 1;
  auto changes = context.ApplySettings(edited);
  // The autostart writer succeeds here, so the change is reported as "1" and the desktop entry is
  // created. That entry names the launcher in the module folder.
  EXPECT_EQ(changes.autostartText, "1");
  EXPECT_TRUE(context.languageChanged);
  EXPECT_TRUE(SavedJson("EnvConfig.json")["automaticStart"].asBool());
  EXPECT_NE(dir.Read("config/autostart/VHTLauncher.desktop").find(dir.path() + "/launcher"),
            std::string::npos);
}

// The idle check keeps the last next release it saw; the reports count it as a
// pre-download of the next release only when it is newer than the installed game and
// not past the server's current release.
TEST_F(ContextTest, ReportsCountAPreDownloadOnlyWhenItIsTheNextRelease) {
  struct Case {
    const char* next;
    const char* local;
    const char* remote;
    bool counts;
  };
  const Case cases[] = {
      {"", "10077_1_2", "10077_1_2", false},           // none seen
      {"10077_1_3", "10077_1_2", "10077_1_2", true},   // newer, the server has nothing newer yet
      {"10077_1_2", "10077_1_2", "10077_1_2", false},  // the installed release itself
      {"10077_1_1", "10077_1_2", "10077_1_2", false},  // older
      {"10077_1_3", "10077_1_2", "10077_1_3", true},   // the server's current release
      {"10077_1_4", "10077_1_2", "10077_1_3", false},  // past the server's current release
      {"10077_1_3", "", "", false},                    // no game installed
      {"next", "10077_1_2", "10077_1_2", false},       // not a version
  };
  // One context serves every case. The worker's three version fields are overwritten directly
  // before CurrentLauncherFacts reads them.
  auto started = Started();
  LauncherContext& context = *started;
  for (const Case& c : cases) {
    context.worker.preDownload.version = c.next;
    context.worker.localGameVersion = c.local;
    context.worker.remoteGameVersion = c.remote;
    EXPECT_EQ(CurrentLauncherFacts(context).preDownloadMatches, c.counts)
        << c.next << " over " << c.local << ", server " << c.remote;
  }
}

// This context is built without Initialize. The save and pre-download folders hang off the base
// folder ".", while the module and default install folders hang off "/opt/vht". The module folder
// keeps its trailing slash.
TEST_F(ContextTest, FoldersHangOffTheBaseFolder) {
  LauncherContext context(".", "/opt/vht");
  EXPECT_EQ(context.SaveFolder(), "./save");
  EXPECT_EQ(context.PreDownloadFolder(), "./update/predownload");
  EXPECT_EQ(context.ModuleFolder(), "/opt/vht/");
  EXPECT_EQ(context.DefaultInstallFolder(), "/opt/vht/Varnholt Game");
  // With false, NormalizeFolder strips trailing slashes, including doubled ones. With true, it
  // ensures exactly one trailing slash.
  EXPECT_EQ(NormalizeFolder("a/b//", false), "a/b");
  EXPECT_EQ(NormalizeFolder("a/b", true), "a/b/");
}

}  // namespace
}  // namespace vht

namespace vht {
namespace {

TEST(ContextMessagesTest, PostToMainWindowDeliversInOrderOnTheUiThreadOnceAWindowExists) {
  LauncherContext context(".", "/opt/vht");
  std::vector<uint32_t> delivered;
  std::thread::id uiThread;
  std::promise<void> done;
  // The start-up callback runs on the UI thread and records its id. The window callback later
  // compares its own thread against that id.
  WorkerThread ui(kUiThread, [&] { uiThread = std::this_thread::get_id(); }, nullptr);
  ASSERT_TRUE(ui.Start());
  // This message is posted before any window is set, so it is dropped. The expected list therefore
  // has no 1 in it.
  context.PostToMainWindow(1, 0, 0);  // no window yet: dropped
  // The window is registered from the UI thread itself. Messages posted from then on are delivered
  // there.
  PostTask(kUiThread, [&] {
    context.SetMainWindow([&](uint32_t message, uint64_t, int64_t lParam) {
      EXPECT_EQ(std::this_thread::get_id(), uiThread);
      delivered.push_back(message);
      // lParam -1 marks the last message. Fulfilling the promise lets the test wait until every
      // message has been handled.
      if (lParam == -1) done.set_value();
    });
  });
  // All five messages come from one separate thread, so their delivery order must match the order
  // in which they were posted.
  std::thread worker([&] {
    for (uint32_t m = 2126; m < 2130; ++m) context.PostToMainWindow(m, 0, 0);
    context.PostToMainWindow(2130, 0, -1);
  });
  worker.join();
  // The test waits for the last message before stopping the UI thread. Stopping first could lose
  // messages that are still queued.
  done.get_future().wait();
  ui.Stop();
  EXPECT_EQ(delivered, (std::vector<uint32_t>{2126, 2127, 2128, 2129, 2130}));
  EXPECT_TRUE(context.HasMainWindow());
}

}  // namespace
}  // namespace vht

namespace vht {
namespace {

// XDG_DATA_HOME points at the temporary folder, so the fonts land in its fonts subfolder. The
// "plain" text mode turns anti-aliasing off.
TEST(ContextFontsTest, InstallsOnceAndFollowsTheTextMode) {
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  Overrides() = RunOverrides{};
  Overrides().SetTextRendering("plain");
  LauncherContext context(dir.path(), dir.path());
  context.InstallFonts();
  EXPECT_TRUE(context.Startup().fontsInstalled);
  EXPECT_FALSE(context.Startup().textAntiAlias);
  EXPECT_GT(FileSize(dir / "fonts/LomaN.ttf"), 0);
  EXPECT_GT(FileSize(dir / "fonts/SourceHanSansCNBold.ttf"), 1000000);

  // "blocked" is an ordinary file. A fonts folder cannot be created beneath it, so the second
  // install fails and fontsInstalled goes back to false.
  dir.Write("blocked", "");
  ::setenv("XDG_DATA_HOME", (dir / "blocked").c_str(), 1);
  Overrides() = RunOverrides{};
  context.InstallFonts();
  EXPECT_FALSE(context.Startup().fontsInstalled);
  EXPECT_FALSE(context.Startup().textAntiAlias);
}

}  // namespace
}  // namespace vht
