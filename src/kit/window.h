// Window is the base of every skinned window: one QWidget that builds its control
// tree from a layout of the skin, lays it out, paints it with one QPainter, and routes
// mouse, keys and window messages to it. A subclass names its skin folder, layout file
// and class name and overrides the hooks it needs. A window deletes itself when it
// closes; it lives on the UI thread, and closures posted to it hold it weakly.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/weak_binding.h"
#include "kit/accessibility.h"
#include "kit/box.h"

namespace vht::kit {

enum class SystemCommand { kClose, kMinimize, kMaximize, kRestore };

class Window : public QWidget {
 public:
  Window();
  ~Window() override;

  virtual std::string SkinFolder() const = 0;
  virtual std::string SkinFile() const = 0;
  virtual std::string WindowClassName() const = 0;

  // Builds the control tree and takes `owner` (may be null), which stays disabled
  // until this window closes. False when the layout cannot be built.
  bool Create(Window* owner, const QString& title);
  // Centres over the owner, or on the screen without one.
  void CenterWindow();
  void ShowWindow(bool activate = true);
  // Closes the window (it is deleted afterwards).
  void Close();
  bool IsClosing() const { return closing_; }
  Window* Owner() const { return owner_.data(); }

  Box* Root() const { return root_.get(); }
  Control* FindControl(std::string_view name) const;
  template <typename T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // Fills a box from an XML fragment of the skin (a ListContainerElement, say).
  Control* AddFromXml(Box* box, std::string_view xml, int index = -1);
  // Gives a box made by code the attributes and children of a fragment file of this
  // window's skin ("main/tab_asset_setup.xml"); false when the file is missing or
  // malformed.
  bool FillBox(Box* box, const std::string& themePath);

  // Window messages: Send handles at once, Post queues on the UI thread.
  bool SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
  void PostMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
  int Id() const { return id_; }
  // From any thread: queues the message for the open window with `id`, if any.
  static void PostToWindow(int id, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
  static Window* FindById(int id);
  // Open windows in creation order (the most recent last).
  static std::vector<Window*> OpenWindows();
  static bool IsOpen(const Window* window);

  bool IsRightToLeft() const { return rightToLeft_; }
  void SetRightToLeft(bool rtl);
  // Paints the window into an image at `scale` device pixels per layout pixel.
  QImage RenderToImage(qreal scale);
  // Lays the tree out now (normally done before the next paint).
  void LayoutNow();
  // Runs `task` once the window's first frame is on the screen (queued at once when it
  // is already): for work the first frame need not wait for. A task whose owner may go
  // first is bound weakly by its owner.
  void AfterFirstFrame(std::function<void()> task);

  // Tab and Shift+Tab walk the focusable controls in tree order, which is reading order
  // (a right-to-left window mirrors the places, so the walk starts at the right).
  Control* FocusControl() const { return focus_; }
  void SetFocusControl(Control* control, bool visible = false);
  bool IsFocusVisible(const Control* control) const { return focusVisible_ && focus_ == control; }

  // Used by controls.
  void ScheduleLayout();
  void StartAnimation(Control* control);
  void ForgetControl(Control* control);
  // Takes a control removed from the tree and deletes it after the current event.
  void Retire(std::unique_ptr<Control> control);
  void DispatchEvent(const Event& event);
  const WeakFlag& Weak() const { return weak_; }
  // The controls as assistive technology sees them.
  AccessibleTree& Accessibility() { return accessible_; }

 protected:
  // After the tree is built: look controls up and attach events here.
  virtual void OnInitWindow() {}
  // Controls of tags the builder does not know.
  virtual std::unique_ptr<Control> CreateControl(const std::string& /*tag*/) { return nullptr; }
  // Window messages; true when handled.
  virtual bool HandleMessage(uint32_t /*message*/, uint64_t /*wParam*/, int64_t /*lParam*/) {
    return false;
  }
  // A request to close; the default closes.
  virtual void OnCloseRequest() { Close(); }
  // Caption buttons and the window manager; the default closes, minimises or restores.
  virtual bool OnSystemCommand(SystemCommand command);
  // Keys before the default handling (Tab moves the focus, Enter and Space activate
  // the focused control, arrows move within its list or option group); true when
  // handled.
  virtual bool OnKeyDown(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }
  // Events that bubbled up to the root; true when handled.
  virtual bool OnEvent(const Event& /*event*/) { return false; }
  // The window is closing: it is off the list of open windows and its owner is enabled.
  virtual void OnClosed() {}
  // The window became the most recent open one: when it is created, and when the most
  // recent window above it closes.
  virtual void OnBecameTopWindow() {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // Tab inside a hosted field (an edit's line edit) continues in the controls' order.
  bool focusNextPrevChild(bool next) override;

 private:
  void ApplyWindowAttributes(const AttributeList& attributes);
  void SetHot(Control* control, QPoint point);
  void MoveFocus(bool forward);
  // `notify`: run OnClosed (not from the destructor, where the subclass is gone).
  void FinishClose(bool notify);
  void AnimationStep();
  bool InCaption(QPoint point, Control* hit) const;
  void RunAfterFirstFrame();

  int id_;
  AccessibleTree accessible_{this};
  std::unique_ptr<Box> root_;
  QPointer<Window> owner_;
  int openOwnedWindows_ = 0;  // dialogs that keep this window disabled
  bool closing_ = false;
  bool closed_ = false;
  bool rightToLeft_ = false;
  bool layoutPending_ = true;
  bool painted_ = false;
  std::vector<std::function<void()>> afterFirstFrame_;
  int captionHeight_ = 0;
  Control* hot_ = nullptr;
  Control* pressed_ = nullptr;
  Control* focus_ = nullptr;
  bool focusVisible_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
  std::set<Control*> animating_;
  std::vector<std::unique_ptr<Control>> retired_;
  QTimer animationTimer_;
  QElapsedTimer animationClock_;
  WeakFlag weak_;  // last: closures bound to the window die first
};

// The languages written right to left.
bool IsRightToLeftLanguage(const std::string& code);
// Left-to-right marks around `text`, so that a path, or a number with its signs, keeps
// its own order inside right-to-left text.
QString KeepLeftToRight(const QString& text);

}  // namespace vht::kit
