/*
 * Provides the helpers that the toolkit tests share. App creates one offscreen QApplication on
 * first use, and SkinFolder calls it, so a test that builds a SkinFolder first has the application
 * before any window exists. SkinFolder writes a small theme and an English language file into a
 * temporary folder and repoints the single Resources instance at it. CreateTestWindow then writes
 * a layout into that skin and returns a created, laid-out TestWindow.
 */
#include "kit/kit_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "kit/fonts.h"
#include "kit/resources.h"

// fontconfig keeps its caches, and the web engine its context, until the process
// ends; LeakSanitizer would call that a leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n";
}

namespace vht::kit::test {

QApplication& App() {
  static int argc = 1;
  static char name[] = "kit_test";
  static char* argv[] = {name, nullptr};
  // Tests never open real windows, whatever the environment says.
  static QApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QApplication(argc, argv));
  return *app;
}

void Drain() {
  // It runs a fixed twenty rounds, because handling one event can post more. Each round first
  // delivers deferred deletions, then everything else.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

SkinFolder::SkinFolder() {
  App();
  SetTextAntiAlias(true);
  Write("themes/default/global.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Global>
  <Font id="small" name="system" size="12"/>
  <Font id="big" name="system" size="20" bold="true"/>
  <TextColor name="ink" value="#FF102030"/>
  <TextColor name="ground" value="#FFF0F0F0"/>
  <Class name="wide" width="200" height="50" bkcolor="ground" normaltextcolor="ink"/>
</Global>)");
  Write("lang/en.ini",
        "\xEF\xBB\xBF; General\nSTRING_CONFIRM = CONFIRM\nSTRING_CANCEL = CANCEL\n"
        "STRING_NOTICE = Warning\n");
  Resources::Instance().UseFolder(dir_.path());
  Resources::Instance().Start("resources/", "themes/default", "en");
}

void SkinFolder::Write(const std::string& path, const std::string& content) const {
  dir_.Write("resources/" + path, content);
}

void SkinFolder::WriteLayout(const std::string& body) const {
  Write("themes/default/test/skin.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Window size=\"400,300\" caption=\"0,0,0,20\">" +
            body + "</Window>");
}

void Click(Window* window, const char* name) {
  Control* control = window->FindControl(name);
  ASSERT_TRUE(control && control->IsShownInTree()) << name;
  QTest::mouseClick(window, Qt::LeftButton, {}, control->Rect().center());
}

std::string CaseName(const std::string& what) {
  std::string name;
  // The cast keeps std::isalnum defined for bytes above 127. Every such byte, like any
  // punctuation, becomes '_', so "min/max" gives "min_max".
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string PngBytes(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TestWindow* CreateTestWindow(const SkinFolder& skin, const std::string& body) {
  skin.WriteLayout(body);
  auto window = std::make_unique<TestWindow>();
  // If Create fails, the unique_ptr deletes the window and null is returned. Otherwise LayoutNow
  // gives the controls their rectangles and release hands ownership to the caller.
  if (!window->Create(nullptr, QStringLiteral("test"))) return nullptr;
  window->LayoutNow();
  return window.release();
}

}  // namespace vht::kit::test
