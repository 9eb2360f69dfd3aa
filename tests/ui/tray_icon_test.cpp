// The tray icon's balloons, offscreen, against a private session bus on which the test
// plays the desktop's notification service: a balloon that brings its own sound asks
// for a silent notification and plays the sound, one without asks for the desktop's
// sound and plays nothing; both keep the information icon and flash the launcher's
// window once the desktop has shown them; a balloon the desktop refuses (and no tray
// to fall back on) neither flashes nor plays.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "base/file_util.h"
#include "kit/kit_fixture.h"
#include "kit/resources.h"
#include "servers/session_bus.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "ui/launcher_ui_fixture.h"
#include "ui/main/tray_icon.h"

namespace vht::ui {
namespace {

using kit::test::DrainUntil;

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

// The session bus of this test program, up before the application connects to it.
class PrivateBus : public testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(bus.Start(folder.path(), &error)) << error;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  }
  static const std::string& Address() { return instance->bus.address(); }
  static PrivateBus* instance;

 private:
  test::TempDir folder;
  test::SessionBus bus;
};
PrivateBus* PrivateBus::instance =
    static_cast<PrivateBus*>(testing::AddGlobalTestEnvironment(new PrivateBus));

struct Notification {
  QString appIcon;
  QString summary;
  QString body;
  QVariantMap hints;
};

// The desktop's notification service: records each notification and answers with its id.
class NotificationService : public QDBusVirtualObject {
 public:
  NotificationService() : connection_(QDBusConnection::connectToBus(QString::fromStdString(PrivateBus::Address()),
                                                                    QStringLiteral("desktop"))) {}
  ~NotificationService() override {
    Stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
  }

  bool Start() {
    return connection_.registerVirtualObject(kPath, this) && connection_.registerService(kService);
  }
  void Stop() {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
  }
  const std::vector<Notification>& received() const { return received_; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) return false;
    const QList<QVariant> args = message.arguments();
    received_.push_back({args[2].toString(), args[3].toString(), args[4].toString(),
                         qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>())});
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(received_.size()))));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  QDBusConnection connection_;
  std::vector<Notification> received_;
};

class TrayIconTest : public testing::Test {
 protected:
  void SetUp() override {
    ui_ = fixture::StartLauncherUi(dir / "run");
    ASSERT_NE(ui_, nullptr);
    ASSERT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", "en"));
    // The desktop's sound player, standing in: it notes the file it was asked to play.
    const std::string player = dir.Write("bin/pw-play", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" +
                                                            (dir / "played.txt") + "\"\n");
    ::chmod(player.c_str(), 0755);
    const char* path = std::getenv("PATH");
    previousPath_ = path ? path : "";
    ::setenv("PATH", ((dir / "bin") + ":" + previousPath_).c_str(), 1);
    sound = dir.Write("chime.wav", "RIFF");
    window = std::make_unique<QWidget>();
  }
  void TearDown() override {
    ::setenv("PATH", previousPath_.c_str(), 1);
    window.reset();
    ui_.reset();
  }

  std::unique_ptr<TrayIcon> MakeTray() {
    return std::make_unique<TrayIcon>(window.get(), [](uint32_t, uint64_t) {},
                                      [this](QWidget* flashed) { flashes.push_back(flashed); });
  }
  std::vector<std::string> Played() {
    std::string text;
    if (!ReadWholeFile(dir / "played.txt", &text)) return {};
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  test::TempDir dir;
  std::string sound;
  std::unique_ptr<QWidget> window;
  std::vector<QWidget*> flashes;

 private:
  std::unique_ptr<kit::UiThread> ui_;
  std::string previousPath_;
};

TEST_F(TrayIconTest, AnOwnSoundMakesTheNotificationSilentAndIsPlayedOnceShown) {
  NotificationService desktop;
  ASSERT_TRUE(desktop.Start());
  auto tray = MakeTray();

  tray->ShowBalloon({"TARN", "The update is ready.", "", 0});
  ASSERT_TRUE(DrainUntil([&] { return flashes.size() == 1; }));
  ASSERT_EQ(desktop.received().size(), 1u);
  const Notification plain = desktop.received()[0];
  EXPECT_EQ(plain.summary, QStringLiteral("TARN"));
  EXPECT_EQ(plain.body, QStringLiteral("The update is ready."));
  EXPECT_FALSE(plain.hints.value(QStringLiteral("suppress-sound")).toBool());
  EXPECT_EQ(flashes[0], window.get());

  tray->ShowBalloon({"TARN", "Downloaded.", sound, 0});
  ASSERT_TRUE(DrainUntil([&] { return flashes.size() == 2; }));
  ASSERT_EQ(desktop.received().size(), 2u);
  const Notification silent = desktop.received()[1];
  EXPECT_TRUE(silent.hints.value(QStringLiteral("suppress-sound")).toBool());
  // Silence is asked for, not a different icon.
  EXPECT_FALSE(plain.appIcon.isEmpty());
  EXPECT_EQ(silent.appIcon, plain.appIcon);
  EXPECT_TRUE(test::WaitForLine(dir / "played.txt", sound));
  // Only the balloon with its own sound was played.
  EXPECT_EQ(Played(), std::vector<std::string>{sound});
}

TEST_F(TrayIconTest, ABalloonTheDesktopRefusesNeitherFlashesNorPlays) {
  NotificationService desktop;
  auto tray = MakeTray();
  tray->ShowBalloon({"TARN", "Refused.", sound, 0});
  // The desktop answers in order: once the next balloon is shown, the refused one has
  // been dealt with.
  ASSERT_TRUE(desktop.Start());
  tray->ShowBalloon({"TARN", "Shown.", "", 0});
  ASSERT_TRUE(DrainUntil([&] { return flashes.size() == 1 && desktop.received().size() == 1; }));
  EXPECT_EQ(desktop.received()[0].body, QStringLiteral("Shown."));
  EXPECT_EQ(flashes.size(), 1u);
  EXPECT_TRUE(Played().empty());
}

}  // namespace
}  // namespace vht::ui
