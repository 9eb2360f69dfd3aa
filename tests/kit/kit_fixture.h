// Shared pieces of the toolkit tests: the offscreen QApplication, a skin written to a
// temporary folder and used as the toolkit's resources, and a window that records
// what reaches its root.
#pragma once

#include <QApplication>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kit/window.h"
#include "support/temp_dir.h"

namespace vht::kit::test {

QApplication& App();
// Runs posted tasks, queued calls and deferred deletions until nothing is left.
void Drain();
// Drains until `done` or about ten seconds have passed; returns `done()`.
template <typename Done>
bool DrainUntil(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

class SkinFolder {
 public:
  // Writes a small global.xml and lang/en.ini and opens the folder for the toolkit.
  SkinFolder();
  // Below "resources/" ("themes/default/test/skin.xml", "lang/ar.ini").
  void Write(const std::string& path, const std::string& content) const;
  // The layout "test/skin.xml": a 400 × 300 window around `body`.
  void WriteLayout(const std::string& body) const;
  const std::string& Path() const { return dir_.path(); }

 private:
  vht::test::TempDir dir_;
};

class TestWindow : public Window {
 public:
  std::string SkinFolder() const override { return "test"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "TestWindow"; }

  std::vector<Event> rootEvents;
  std::vector<int> keys;
  int topWindowChanges = 0;

 protected:
  bool OnEvent(const Event& event) override {
    rootEvents.push_back(event);
    return false;
  }
  bool OnKeyDown(int key, Qt::KeyboardModifiers) override {
    keys.push_back(key);
    return false;
  }
  void OnBecameTopWindow() override { ++topWindowChanges; }
};

// Stands in for the launcher's main window as the owner of dialogs (the pack's message
// box layout gives it a body).
class OwnerWindow : public Window {
 public:
  std::string SkinFolder() const override { return "msgbox"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "Owner"; }
};

// The first open window of type T that is not closing, or null.
template <typename T>
T* FindOpenWindow() {
  for (Window* window : Window::OpenWindows()) {
    if (auto* found = dynamic_cast<T*>(window); found && !found->IsClosing()) return found;
  }
  return nullptr;
}

// Clicks the middle of the named control, which must be shown.
void Click(Window* window, const char* name);

// A test-name-safe form of a case description ("fixed size" → "fixed_size").
std::string CaseName(const std::string& what);

// The bytes of a PNG picture of one colour, for skins written by tests.
std::string PngBytes(QSize size, QColor color);

// A created, laid-out window of the layout in `skin` (not shown).
TestWindow* CreateTestWindow(const SkinFolder& skin, const std::string& body);

}  // namespace vht::kit::test
