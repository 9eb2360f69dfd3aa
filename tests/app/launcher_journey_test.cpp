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
#include <map>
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

  // Runs the journey; its exit code, or -1 when it outlived the longest journey.
  int RunJourney(const JourneyCase& c, const std::string& prefix) {
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_SCALE_FACTOR", c.scalePercent == 100 ? "1" : "2", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("VHT_JOURNEY_SHOTS", ShotsFolder().c_str(), 1);
    ::setenv("VHT_JOURNEY_PREFIX", prefix.c_str(), 1);
    ::setenv("VHT_JOURNEY_BETWEEN", BetweenScript().c_str(), 1);
    ::setenv("VHT_JOURNEY_GAME_OUTPUT", (dir / "out.txt").c_str(), 1);
    ::setenv("VHT_GAME_RECORD", (dir / "game.json").c_str(), 1);
    ::setenv("VHT_GAME_EXIT_AFTER_MS", "30000", 1);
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

INSTANTIATE_TEST_SUITE_P(Languages, LauncherJourneyTest,
                         testing::Values(JourneyCase{"en", 0, 100}, JourneyCase{"en", 0, 200},
                                         JourneyCase{"zh_CN", 1, 100}, JourneyCase{"zh_CN", 1, 200},
                                         JourneyCase{"ar", 13, 100}, JourneyCase{"ar", 13, 200},
                                         JourneyCase{"th", 11, 100}, JourneyCase{"th", 11, 200}),
                         [](const testing::TestParamInfo<JourneyCase>& info) {
                           return std::string(info.param.language) + "_" +
                                  std::to_string(info.param.scalePercent);
                         });

}  // namespace
}  // namespace vht

int main(int argc, char** argv) {
  // The contact sheet paints with Qt; no window is opened.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
