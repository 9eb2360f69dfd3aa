// A player's first journey through the real launcher under a real X server (Xvfb, no
// window manager), against releases published with vhtctl and served by nginx: first
// start and the launcher stage, the install page, the install-path dialog, the install
// with the asset panel moving, the next release published, the game button's patch
// update, the stand-in game started while the launcher hides, the game's three
// questions answered, and the exit from the tray menu. Each step's screen goes to
// build/screens/e2e/ (per language and scale), with a contact sheet of them all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <ostream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/local_files.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "servers/session_bus.h"
#include "servers/xvfb_server.h"
#include "support/release_fixture.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

constexpr auto kLongestJourney = std::chrono::minutes(6);

struct JourneyCase {
  const char* language;  // the language file's code
  int languageType;      // its index in the settings
  int scalePercent;
};

void PrintTo(const JourneyCase& c, std::ostream* out) { *out << c.language << " at " << c.scalePercent << " %"; }

std::string CaseLabel(const testing::TestParamInfo<JourneyCase>& info) {
  return std::string(info.param.language) + "_" + std::to_string(info.param.scalePercent);
}

std::string Build() { return std::getenv("VHT_BUILD_DIR"); }
std::string ShotsFolder() { return Build() + "/screens/e2e"; }

// Every PNG of the shots folder but the sheet, in rows of one journey each.
void WriteContactSheet() {
  QDir folder(QString::fromStdString(ShotsFolder()));
  QStringList names = folder.entryList({"*_*_*.png"}, QDir::Files, QDir::Name);
  names.removeAll("contact_sheet.png");
  constexpr int kCell = 480;
  std::map<QString, std::vector<QImage>> rows;
  for (const QString& name : names) {
    QImage image(folder.filePath(name));
    if (!image.isNull()) rows[name.section('_', 0, -4)].push_back(image.scaled(kCell, kCell, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  size_t columns = 0;
  for (const auto& [prefix, images] : rows) columns = std::max(columns, images.size());
  QImage sheet(static_cast<int>(columns) * kCell + 160, static_cast<int>(rows.size()) * kCell, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int y = 0;
  for (const auto& [prefix, images] : rows) {
    painter.drawText(QRect(0, y, 160, kCell), Qt::AlignCenter, prefix);
    int x = 160;
    for (const QImage& image : images) {
      painter.drawImage(x, y, image);
      x += kCell;
    }
    y += kCell;
  }
  painter.end();
  sheet.save(folder.filePath("contact_sheet.png"));
}

class LauncherJourneyTest : public testing::TestWithParam<JourneyCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    ASSERT_TRUE(xvfb.Start(2880, 1700, &error)) << error;
    ASSERT_EQ(::mkdir((dir / "run").c_str(), 0700), 0);
    bin = Build() + "/bin";
    base = nginx.HttpUrl() + "tree/";
  }

  // Writes release `n` and publishes it (with patches from `from` when above 0).
  bool Publish(int n, int from) {
    std::string folder = dir / ("releases/" + std::to_string(n));
    if (!test::WriteGameRelease(folder, n, test::StandInGamePath())) return false;
    std::vector<std::string> argv = {bin + "/vhtctl", "publish", "--out", nginx.root() + "/tree",
                                     "--base-url", base, "--game", folder,
                                     "--version", test::FixtureGameVersion(n)};
    if (from > 0) {
      for (const std::string& arg : {std::string("--from"), dir / ("releases/" + std::to_string(from)),
                                     std::string("--from-version"), test::FixtureGameVersion(from)}) {
        argv.push_back(arg);
      }
    }
    return test::RunProgram(argv, dir / "publish.log");
  }

  // The script the journey runs once the first release is installed.
  std::string BetweenScript() {
    // Patches for the changed files, and new content (a voice bank) as a whole file.
    std::string script = "set -e\n'" + bin + "/make_game_release' '" + (dir / "releases/2") + "' 2 >/dev/null\n" +
                         "head -c 3000000 /dev/urandom > '" + (dir / "releases/2/TARN_Data/voices.bank") + "'\n'" +
                         bin + "/vhtctl' publish --out '" + nginx.root() + "/tree' --base-url '" + base +
                         "' --game '" + (dir / "releases/2") + "' --version " + test::FixtureGameVersion(2) +
                         " --from '" + (dir / "releases/1") + "' --from-version " + test::FixtureGameVersion(1) + "\n";
    dir.Write("between.sh", script);
    return dir / "between.sh";
  }

  void MakeLauncherFolder(const JourneyCase& c) {
    dir.Write("home/save/" + std::string(kEnvironmentFile), R"({"GateURLs": [")" + base + R"("]})");
    ASSERT_TRUE(CopyFileOver(bin + "/launcher_journey", home + "/launcher"));
    // A speed limit keeps the install on screen for a few seconds.
    Json::Value settings;
    settings["languageType"] = c.languageType;
    settings["gamePath"] = game;
    settings["downloadLimit"] = true;
    settings["downloadSpeed"] = 1000;
    ASSERT_TRUE(WriteJsonFile(home + "/save/" + kUserSettingsFile, settings));
  }

  // What every run of the launcher here gets: the X server, the per-user folders inside
  // the test's folder, and the stand-in game's record; no journey driver unless asked.
  void SetRunEnvironment(const JourneyCase& c) {
    for (const char* journey : {"VHT_JOURNEY_SHOTS", "VHT_JOURNEY_PREFIX", "VHT_JOURNEY_BETWEEN", "VHT_JOURNEY_GAME_OUTPUT"}) {
      ::unsetenv(journey);
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_SCALE_FACTOR", c.scalePercent == 100 ? "1" : "2", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("VHT_GAME_RECORD", (dir / "game.json").c_str(), 1);
    ::setenv("VHT_GAME_EXIT_AFTER_MS", "30000", 1);
  }

  // Runs the journey; its exit code, or -1 when it outlived the longest journey.
  int RunJourney(const JourneyCase& c, const std::string& prefix) {
    SetRunEnvironment(c);
    ::setenv("VHT_JOURNEY_SHOTS", ShotsFolder().c_str(), 1);
    ::setenv("VHT_JOURNEY_PREFIX", prefix.c_str(), 1);
    ::setenv("VHT_JOURNEY_BETWEEN", BetweenScript().c_str(), 1);
    ::setenv("VHT_JOURNEY_GAME_OUTPUT", (dir / "out.txt").c_str(), 1);
    pid_t pid = test::SpawnProgram({home + "/launcher"}, dir / "out.txt", dir / "err.txt");
    if (pid <= 0) return -1;
    std::atomic<bool> ended = false;
    std::thread watchdog([&] {
      auto until = std::chrono::steady_clock::now() + kLongestJourney;
      while (!ended && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      if (!ended) ::kill(pid, SIGKILL);
    });
    int code = test::WaitProgram(pid);
    ended = true;
    watchdog.join();
    return code;
  }

  test::NginxServer nginx;
  test::XvfbServer xvfb;
  test::TempDir dir;
  std::string bin;
  std::string base;
  const std::string home = dir / "home";
  const std::string game = dir / "home/Varnholt Game";
};

TEST_P(LauncherJourneyTest, InstallUpdateAndPlayThroughTheWindows) {
  const JourneyCase& c = GetParam();
  const std::string prefix = std::string(c.language) + "_" + std::to_string(c.scalePercent);
  ASSERT_TRUE(Publish(1, 0)) << dir.Read("publish.log");
  ASSERT_NO_FATAL_FAILURE(MakeLauncherFolder(c));

  const int code = RunJourney(c, prefix);
  const std::string errors = dir.Read("err.txt");
  EXPECT_EQ(code, 0) << errors;
  EXPECT_NE(errors.find("journey: game_answered"), std::string::npos) << errors;

  // The second release is installed byte for byte, and the game started from it with
  // its arguments.
  const std::string release = dir / "releases/2";
  for (const std::string& path : ListFilesRecursive(release)) {
    const std::string file = path.substr(release.size() + 1);
    EXPECT_TRUE(dir.Read("home/Varnholt Game/" + file) == dir.Read("releases/2/" + file)) << file;
  }
  Json::Value record;
  ASSERT_TRUE(ReadJsonFile(dir / "game.json", &record)) << errors;
  EXPECT_EQ(record["argv"][0].asString(), game + "/TARN.exe");
  const pid_t gamePid = static_cast<pid_t>(record["pid"].asInt64());
  if (gamePid > 0) ::kill(gamePid, SIGTERM);
  // The game asked its three questions and was answered.
  const std::string output = dir.Read("out.txt");
  for (const char* answer : {"pre-download state", "pre-download size", "pre-download speed"}) {
    EXPECT_NE(output.find(answer), std::string::npos) << answer << "\n" << output;
  }
  for (const char* step : {"01_first_start", "02_install_path", "03_installing", "04_installed",
                           "05_updating", "06_game_running"}) {
    EXPECT_TRUE(FileExists(ShotsFolder() + "/" + prefix + "_" + step + ".png")) << step;
  }
  WriteContactSheet();
}

// The first install and the game's start with the keyboard alone (Tab and Enter), and
// the application-menu entry that first start wrote.
class LauncherKeyboardJourneyTest : public LauncherJourneyTest {
 protected:
  void TearDown() override { ::unsetenv("VHT_JOURNEY_KEYBOARD"); }
};

TEST_P(LauncherKeyboardJourneyTest, InstallAndPlayWithTabAndEnterOnly) {
  const JourneyCase& c = GetParam();
  const std::string prefix = std::string("keys_") + c.language + "_" + std::to_string(c.scalePercent);
  ASSERT_TRUE(Publish(1, 0)) << dir.Read("publish.log");
  ASSERT_NO_FATAL_FAILURE(MakeLauncherFolder(c));
  ::setenv("VHT_JOURNEY_KEYBOARD", "1", 1);

  const int code = RunJourney(c, prefix);
  const std::string errors = dir.Read("err.txt");
  EXPECT_EQ(code, 0) << errors;
  for (const char* step : {"install_focused", "install_ok_focused", "game_focused", "game_answered"}) {
    EXPECT_NE(errors.find(std::string("journey: ") + step), std::string::npos) << step << "\n" << errors;
  }
  Json::Value record;
  ASSERT_TRUE(ReadJsonFile(dir / "game.json", &record)) << errors;
  EXPECT_EQ(record["argv"][0].asString(), game + "/TARN.exe");
  const pid_t gamePid = static_cast<pid_t>(record["pid"].asInt64());
  if (gamePid > 0) ::kill(gamePid, SIGTERM);

  // The first start put the launcher in the application menu, at its own path.
  const std::string entry = dir / "data/applications/net.varnholt.Launcher.desktop";
  EXPECT_NE(dir.Read("data/applications/net.varnholt.Launcher.desktop").find("\nExec=\"" + home + "/launcher\"\n"),
            std::string::npos);
  EXPECT_TRUE(test::RunProgram({"desktop-file-validate", entry}, dir / "validate.log")) << dir.Read("validate.log");
  EXPECT_TRUE(FileExists(dir / "data/icons/hicolor/256x256/apps/net.varnholt.Launcher.png"));
}

INSTANTIATE_TEST_SUITE_P(Languages, LauncherKeyboardJourneyTest,
                         testing::Values(JourneyCase{"en", 0, 100}, JourneyCase{"ar", 13, 100}),
                         CaseLabel);

// A language file of the source tree, key to text.
std::map<std::string, std::string> LanguageFile(const std::string& code) {
  std::map<std::string, std::string> texts;
  std::string text;
  EXPECT_TRUE(ReadWholeFile(std::string(VHT_SOURCE_DIR) + "/resources/lang/" + code + ".ini", &text));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find(" = ");
    if (line.rfind("STRING_", 0) == 0 && equals != std::string::npos) texts[line.substr(0, equals)] = line.substr(equals + 3);
  }
  return texts;
}

bool HasState(const Json::Value& node, const char* state) {
  for (const Json::Value& s : node["states"]) {
    if (s.asString() == state) return true;
  }
  return false;
}

// The first node below `node` with `role` whose name contains `name`, or null.
const Json::Value* FindNode(const Json::Value& node, const std::string& role, const std::string& name) {
  for (const Json::Value& child : node["children"]) {
    if (child["role"].asString() == role && child["name"].asString().find(name) != std::string::npos) return &child;
    if (const Json::Value* found = FindNode(child, role, name)) return found;
  }
  return nullptr;
}

// Every visible node below `node` with `role`.
void CollectVisible(const Json::Value& node, const std::string& role, std::vector<const Json::Value*>* out) {
  for (const Json::Value& child : node["children"]) {
    if (child["role"].asString() == role && HasState(child, "visible")) out->push_back(&child);
    CollectVisible(child, role, out);
  }
}

// What a screen reader reads and presses over AT-SPI: the test starts a private session
// bus, the desktop's accessibility bus on it (at-spi-bus-launcher, which brings the
// registry) and turns accessibility on as a screen reader's start does; the probe
// (pyatspi) reads the launcher's windows and runs their actions.
class LauncherAccessibilityTest : public LauncherJourneyTest {
 protected:
  static constexpr auto kLongestWait = std::chrono::minutes(3);

  void SetUp() override {
    LauncherJourneyTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_EQ(::mkdir((dir / "bus").c_str(), 0700), 0);
    ASSERT_TRUE(bus.Start(dir / "bus", &error)) << error;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    // The switch lives in the desktop's settings; the test's desktop keeps them in memory.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    busLauncher = test::SpawnProgram({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, dir / "atspi.log");
    ASSERT_GT(busLauncher, 0);
    const std::vector<std::string> enable = {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                             "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                                             "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"};
    ASSERT_TRUE(WaitFor([&] { return test::RunProgram(enable, dir / "enable.log"); })) << dir.Read("enable.log");
  }
  void TearDown() override {
    for (pid_t pid : {launcher, busLauncher}) {
      if (pid > 0 && ::kill(pid, SIGTERM) == 0) test::WaitProgram(pid);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("GSETTINGS_BACKEND");
  }

  // Polls `done` until it holds or the longest wait has passed.
  template <typename Done>
  bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
  }
  // Runs the probe; its exit code, and its standard output in probe.out.
  int Probe(const std::vector<std::string>& args) {
    // Debian's interpreter, which has Debian's pyatspi.
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(VHT_SOURCE_DIR) + "/tests/app/atspi_probe.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    RemoveFile(dir / "probe.out");
    return test::WaitProgram(test::SpawnProgram(argv, dir / "probe.out", dir / "probe.err"));
  }
  // The launcher's windows by their titles, as the probe read them.
  std::map<std::string, Json::Value> Windows() {
    Json::Value list;
    std::map<std::string, Json::Value> windows;
    if (Probe({"tree", "launcher"}) != 0 || !ParseJson(dir.Read("probe.out"), &list)) return windows;
    for (const Json::Value& window : list) windows[window["name"].asString()] = window;
    return windows;
  }
  // Waits until `window` holds a node of `role` named `name`; that node, or null.
  std::map<std::string, Json::Value> seen;
  const Json::Value* WaitForNode(const std::string& window, const std::string& role, const std::string& name) {
    const Json::Value* found = nullptr;
    WaitFor([&] {
      seen = Windows();
      found = seen.count(window) ? FindNode(seen[window], role, name) : nullptr;
      return found != nullptr;
    });
    return found;
  }
  bool Press(const std::string& window, const std::string& name) {
    return WaitFor([&] { return Probe({"press", "launcher", window, name}) == 0; });
  }

  test::SessionBus bus;
  pid_t busLauncher = -1;
  pid_t launcher = -1;
};

TEST_P(LauncherAccessibilityTest, AScreenReaderReadsAndPressesTheWindows) {
  const JourneyCase& c = GetParam();
  std::map<std::string, std::string> text = LanguageFile(c.language);
  ASSERT_TRUE(Publish(1, 0)) << dir.Read("publish.log");
  ASSERT_NO_FATAL_FAILURE(MakeLauncherFolder(c));
  // Slow enough for the probe, which takes a good part of a second per look on a loaded
  // machine, to read the download's progress several times.
  Json::Value stored;
  ASSERT_TRUE(ReadJsonFile(home + "/save/" + kUserSettingsFile, &stored));
  stored["downloadSpeed"] = 300;
  ASSERT_TRUE(WriteJsonFile(home + "/save/" + kUserSettingsFile, stored));
  SetRunEnvironment(c);
  launcher = test::SpawnProgram({home + "/launcher"}, dir / "out.txt", dir / "err.txt");
  ASSERT_GT(launcher, 0);
  const std::string main = "Launcher";

  // The first start: the install page's button, and the caption's and the link bar's
  // buttons by their tool tip and by the names given to the image-only ones.
  ASSERT_NE(WaitForNode(main, "push button", text["STRING_INSTALL_CHANGE"]), nullptr) << dir.Read("err.txt");
  EXPECT_EQ(seen[main]["role"].asString(), "frame");
  for (const char* key : {"STRING_SETTING", "STRING_A11Y_MINIMIZE", "STRING_A11Y_CLOSE", "STRING_A11Y_LINK_FORUM"}) {
    EXPECT_NE(FindNode(seen[main], "push button", text[key]), nullptr) << key;
  }

  // The settings: the tabs, the check box and the radio buttons with their states.
  ASSERT_TRUE(Press(main, text["STRING_SETTING"]));
  const std::string settings = text["STRING_SETTING"];
  const Json::Value* autoLaunch = WaitForNode(settings, "check box", text["STRING_START_CHECKBOX"]);
  ASSERT_NE(autoLaunch, nullptr);
  EXPECT_EQ(seen[settings]["role"].asString(), "dialog");
  EXPECT_FALSE(HasState(*autoLaunch, "checked"));
  const Json::Value* tray = FindNode(seen[settings], "radio button", text["STRING_SHUT_OPTION_TRAYICON"]);
  const Json::Value* exit = FindNode(seen[settings], "radio button", text["STRING_SHUT_OPTION_EXIT"]);
  ASSERT_TRUE(tray != nullptr && exit != nullptr);
  EXPECT_NE(HasState(*tray, "checked"), HasState(*exit, "checked"));
  const Json::Value* generalTab = FindNode(seen[settings], "page tab", text["STRING_TAB_NORMAL"]);
  ASSERT_NE(generalTab, nullptr);
  EXPECT_TRUE(HasState(*generalTab, "selected"));
  ASSERT_TRUE(Press(settings, text["STRING_A11Y_CLOSE"]));
  ASSERT_TRUE(WaitFor([&] { return Windows().count(settings) == 0; }));

  // The install dialog: the folder, the buttons; its install button starts the install.
  ASSERT_TRUE(Press(main, text["STRING_INSTALL_CHANGE"]));
  const std::string install = text["STRING_INSTALL_GAME"];
  ASSERT_NE(WaitForNode(install, "push button", text["STRING_INSTALL_INSTALL"]), nullptr);
  EXPECT_NE(FindNode(seen[install], "label", game), nullptr) << "the folder the game goes into";
  EXPECT_NE(FindNode(seen[install], "push button", text["STRING_A11Y_CLOSE"]), nullptr);
  ASSERT_TRUE(Press(install, text["STRING_INSTALL_INSTALL"]));

  // The install: the shown progress bar's value rises in each step until the game button
  // says start. The steps are the check before the download, the download (its pause
  // button shown) and the apply after it, which fills the same bar again. A look is read
  // node by node, so the one that sees the pause button come or go may mix two steps.
  enum Step { kCheck, kDownload, kApply };
  std::map<Step, std::vector<double>> values;
  Step step = kCheck;
  bool pauseWasShown = false;
  const Json::Value* start = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    seen = Windows();
    std::vector<const Json::Value*> buttons;
    CollectVisible(seen[main], "push button", &buttons);
    const bool pauseShown = std::any_of(buttons.begin(), buttons.end(), [&](const Json::Value* button) {
      return (*button)["name"].asString() == text["STRING_A11Y_PAUSE"];
    });
    const bool stepChanged = pauseShown != pauseWasShown;
    pauseWasShown = pauseShown;
    if (pauseShown) {
      step = kDownload;
    } else if (step == kDownload) {
      step = kApply;
    }
    std::vector<const Json::Value*> bars;
    CollectVisible(seen[main], "progress bar", &bars);
    for (const Json::Value* bar : bars) {
      if (!stepChanged && (*bar)["value"].asDouble() > 0) values[step].push_back((*bar)["value"].asDouble());
    }
    start = FindNode(seen[main], "push button", text["STRING_START_GAME"]);
    return start != nullptr && HasState(*start, "enabled");
  })) << dir.Read("err.txt");
  std::printf("the probe read the download's progress %zu times\n", values[kDownload].size());
  ASSERT_GE(values[kDownload].size(), 2u) << "the download was over before the probe could read it twice";
  EXPECT_LT(values[kDownload].front(), values[kDownload].back());
  for (const auto& [readStep, read] : values) {
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end())) << "step " << readStep << ": " << testing::PrintToString(read);
  }

  // The game button pressed through its action starts the game, as a click does. Once in
  // CI a press right after the install started nothing within minutes; the player would
  // press again, so the test does so every 20 s and says how many presses it took.
  ASSERT_TRUE(Press(main, text["STRING_START_GAME"]));
  Json::Value record;
  int presses = 1;
  auto lastPress = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] {
    if (ReadJsonFile(dir / "game.json", &record)) return true;
    if (std::chrono::steady_clock::now() - lastPress > std::chrono::seconds(20)) {
      presses += Probe({"press", "launcher", main, text["STRING_START_GAME"]}) == 0 ? 1 : 0;
      lastPress = std::chrono::steady_clock::now();
    }
    return false;
  })) << dir.Read("err.txt") << dir.Read("out.txt");
  std::printf("the game started after %d press(es) of its button\n", presses);
  EXPECT_EQ(record["argv"][0].asString(), game + "/TARN.exe");
  if (const pid_t gamePid = static_cast<pid_t>(record["pid"].asInt64()); gamePid > 0) ::kill(gamePid, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Languages, LauncherAccessibilityTest,
                         testing::Values(JourneyCase{"en", 0, 100}, JourneyCase{"ar", 13, 100}), CaseLabel);

INSTANTIATE_TEST_SUITE_P(Languages, LauncherJourneyTest,
                         testing::Values(JourneyCase{"en", 0, 100}, JourneyCase{"en", 0, 200},
                                         JourneyCase{"zh_CN", 1, 100}, JourneyCase{"zh_CN", 1, 200},
                                         JourneyCase{"ar", 13, 100}, JourneyCase{"ar", 13, 200},
                                         JourneyCase{"th", 11, 100}, JourneyCase{"th", 11, 200}),
                         CaseLabel);

}  // namespace
}  // namespace vht

int main(int argc, char** argv) {
  // The contact sheet paints with Qt; no window is opened.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
