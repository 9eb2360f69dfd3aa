/*
 * A frameless, translucent top-level QWidget that hosts a tree of Controls built from the theme's
 * layout file. Mouse, keyboard, wheel and tooltip events are hit-tested with FindAt and routed
 * through hot_, pressed_ and focus_. Control events go to the sender, then bubble up through its
 * ancestors, then fall to the closebtn/minbtn defaults and finally to OnEvent. Layout is lazy:
 * ScheduleLayout marks it pending, and the next paint or resize runs LayoutNow. A process-wide
 * open list, kept from Create until FinishClose, serves id lookup, language refreshes and
 * top-window notices. An owner stays disabled while any window it owns is open.
 */
#include "kit/window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/thread_registry.h"
#include "kit/button.h"
#include "kit/skin_builder.h"

namespace vht::kit {
namespace {

// A function-local static, so the list exists on first use. Windows are kept in opening order, and
// the back entry is the most recent.
std::vector<Window*>& OpenList() {
  static std::vector<Window*> windows;
  return windows;
}

// Ids start at 1, and each Window takes the next one, so an id of a closed window is not handed
// out again.
std::atomic<int> nextWindowId{1};

// A null inner gives false, and inner == outer counts as inside.
bool IsSameOrInside(const Control* inner, const Control* outer) {
  for (const Control* c = inner; c; c = c->Parent()) {
    if (c == outer) return true;
  }
  return false;
}

bool IsArrowKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Down, and the arrow that points along the reading direction, step forward.
bool IsForwardArrow(int key, bool rightToLeft) {
  // Example: Right in left-to-right gives true != false, so forward; Left in right-to-left gives
  // false != true, so also forward. Up is always backward.
  if (key == Qt::Key_Left || key == Qt::Key_Right) return (key == Qt::Key_Right) != rightToLeft;
  return key == Qt::Key_Down;
}

}  // namespace

// Only "ar" is treated as right-to-left.
bool IsRightToLeftLanguage(const std::string& code) { return code == "ar"; }

// U+200E, the left-to-right mark, placed on both sides keeps the text running left-to-right inside
// a mirrored layout.
QString KeepLeftToRight(const QString& text) {
  const QChar mark(0x200E);
  return mark + text + mark;
}

// WA_DeleteOnClose makes Qt delete the window after an accepted close, so the destructor runs
// then. Mouse tracking gives move events without a pressed button, which hover needs. The 16 ms
// interval gives about 60 animation steps per second.
Window::Window() : id_(nextWindowId++) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  InstallAccessibleWindows();
  animationTimer_.setInterval(16);
  QObject::connect(&animationTimer_, &QTimer::timeout, this, [this] { AnimationStep(); });
}

// This covers a window destroyed without a close event: it leaves the open list and releases its
// owner, but OnClosed is not called.
Window::~Window() {
  FinishClose(false);
  // Controls unregister themselves while the tree goes; nothing is hot any more.
  hot_ = pressed_ = focus_ = nullptr;
  retired_.clear();
  root_.reset();
}

bool Window::Create(Window* owner, const QString& title) {
  // The direction is set before the tree exists, so the first layout already mirrors.
  SetRightToLeft(IsRightToLeftLanguage(Resources::Instance().LanguageCode()));
  SkinBuilder builder(SkinFolder(), [this](const std::string& tag) { return CreateControl(tag); });
  AttributeList attributes;
  std::unique_ptr<Control> root =
      builder.BuildFile(SkinFolder() + "/" + SkinFile(), &attributes);
  auto* box = dynamic_cast<Box*>(root.get());
  // Only a Box root is accepted; any other built control is destroyed with root, and Create fails.
  if (!box) return false;
  root.release();
  root_.reset(box);
  root_->Attach(this, nullptr);
  // Decoding begins while the rest of the window is built and laid out.
  const qreal scale = devicePixelRatioF();
  root_->ForEach([scale](Control* control) {
    if (control->IsShownInTree()) control->PrefetchImages(scale);
  });
  ApplyWindowAttributes(attributes);
  setWindowTitle(title);
  setObjectName(QString::fromStdString(WindowClassName()));
  owner_ = owner;
  if (owner) {
    winId();  // the native window exists, so it can be tied to its owner
    if (owner->windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
    // Post-increment: only the first owned window disables the owner (0 to 1), and FinishClose
    // enables it again when the count falls back to 0.
    if (owner->openOwnedWindows_++ == 0) owner->setEnabled(false);
  }
  // The window is listed before OnInitWindow, so FindById and OpenWindows already see it during
  // init.
  OpenList().push_back(this);
  OnInitWindow();
  // Runs after OnInitWindow, so the texts of controls added there are filled too.
  root_->RefreshTexts();
  OnBecameTopWindow();
  return true;
}

// Unknown names are ignored, and a repeated name takes its last value. From "caption", only the
// bottom margin is used, as the height of the drag band.
void Window::ApplyWindowAttributes(const AttributeList& attributes) {
  for (const auto& [name, value] : attributes) {
    if (name == "size") {
      resize(ParseSize(value));
    } else if (name == "mininfo") {
      setMinimumSize(ParseSize(value));
    } else if (name == "caption") {
      captionHeight_ = ParseMargins(value).bottom();
    }
  }
}

void Window::CenterWindow() {
  QRect area;
  // It centers over a visible owner, otherwise over the primary screen's free area. With neither,
  // the window is not moved.
  if (owner_ && owner_->isVisible()) {
    area = owner_->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void Window::ShowWindow(bool activate) {
  if (!activate) setAttribute(Qt::WA_ShowWithoutActivating);
  show();
  if (activate) {
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
  }
}

void Window::Close() {
  // Sets closing_ before close(), so closeEvent accepts at once, and a second Close() does
  // nothing.
  if (closing_) return;
  closing_ = true;
  close();
}

Control* Window::FindControl(std::string_view name) const {
  return root_ ? root_->FindByName(name) : nullptr;
}

// A root <Window> in the fragment is unwrapped as in BuildFile, and its attributes are dropped.
// The control is built before box is checked, so with a null box it is discarded.
Control* Window::AddFromXml(Box* box, std::string_view xml, int index) {
  SkinBuilder builder(SkinFolder(), [this](const std::string& tag) { return CreateControl(tag); });
  std::unique_ptr<Control> control = builder.BuildText(xml, nullptr);
  if (!control || !box) return nullptr;
  Control* added = box->Add(std::move(control), index);
  added->RefreshTexts();
  return added;
}

bool Window::FillBox(Box* box, const std::string& themePath) {
  SkinBuilder builder(SkinFolder(), [this](const std::string& tag) { return CreateControl(tag); });
  if (!builder.FillFile(themePath, box)) return false;
  box->RefreshTexts();
  return true;
}

bool Window::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  return HandleMessage(message, wParam, lParam);
}

void Window::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // The task is bound to weak_, the token DispatchEvent also checks for the window still existing.
  PostTask(kUiThread, BindWeak(weak_, [this, message, wParam, lParam] {
             HandleMessage(message, wParam, lParam);
           }));
}

void Window::PostToWindow(int id, uint32_t message, uint64_t wParam, int64_t lParam) {
  // The id is resolved only when the task runs, so a message for a window that has closed by then
  // is dropped.
  PostTask(kUiThread, [id, message, wParam, lParam] {
    if (Window* window = FindById(id)) window->HandleMessage(message, wParam, lParam);
  });
}

Window* Window::FindById(int id) {
  for (Window* window : OpenList()) {
    if (window->id_ == id) return window;
  }
  return nullptr;
}

// Returns a copy, so callers may open or close windows while going through it.
std::vector<Window*> Window::OpenWindows() { return OpenList(); }

bool Window::IsOpen(const Window* window) {
  const auto& list = OpenList();
  // Only pointer values are compared; window is never dereferenced.
  return window && std::find(list.begin(), list.end(), window) != list.end();
}

void Window::SetRightToLeft(bool rtl) {
  rightToLeft_ = rtl;
  setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // Mirroring happens in LayoutNow, so a new direction needs a layout.
  ScheduleLayout();
}

void Window::ScheduleLayout() {
  // Several calls before the next paint give one layout.
  layoutPending_ = true;
  update();
}

void Window::LayoutNow() {
  if (!root_) return;
  layoutPending_ = false;
  // Arranged in left-to-right coordinates, then mirrored across the width for right-to-left.
  root_->Arrange(QRect(QPoint(0, 0), size()));
  if (rightToLeft_) root_->Mirror(width());
  root_->OnArranged(root_->IsVisible());
}

QImage Window::RenderToImage(qreal scale) {
  LayoutNow();
  // The buffer is in device pixels: 400x300 at scale 2 gives 800x600 with ratio 2, so painting
  // stays in logical coordinates.
  QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void Window::paintEvent(QPaintEvent*) {
  if (layoutPending_) LayoutNow();
  if (!root_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, TextAntiAlias());
  root_->Paint(painter);
  // Only the first paint queues the after-first-frame run; AfterFirstFrame queues later runs
  // itself.
  if (!painted_) {
    painted_ = true;
    // Queued: after the frame has been flushed to the screen.
    QMetaObject::invokeMethod(this, [this] { RunAfterFirstFrame(); }, Qt::QueuedConnection);
  }
}

void Window::AfterFirstFrame(std::function<void()> task) {
  afterFirstFrame_.push_back(std::move(task));
  // Before the first paint, tasks wait for paintEvent. After it, only the task that makes the list
  // non-empty queues a run, because a run is already queued for any later ones.
  if (painted_ && afterFirstFrame_.size() == 1) {
    QMetaObject::invokeMethod(this, [this] { RunAfterFirstFrame(); }, Qt::QueuedConnection);
  }
}

void Window::RunAfterFirstFrame() {
  // The list is emptied before the tasks run, so a task that adds another makes a new queued run
  // instead of changing the vector under iteration.
  for (auto& task : std::exchange(afterFirstFrame_, {})) task();
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizes lay out at once rather than waiting for the paint.
  LayoutNow();
}

bool Window::InCaption(QPoint point, Control* hit) const {
  // The band is the top captionHeight_ pixels; empty space and passive controls in it move the
  // window.
  if (point.y() >= captionHeight_) return false;
  // Buttons, edits and other input controls inside the band keep their clicks.
  return !hit || !(hit->IsFocusable() || dynamic_cast<Button*>(hit));
}

void Window::mousePressEvent(QMouseEvent* event) {
  if (!root_ || event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  Control* hit = root_->FindAt(point);
  if (InCaption(point, hit)) {
    // The window manager's move is tried first; if unavailable, the window is dragged by hand,
    // keeping the offset from the cursor to the window's top-left.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
      dragging_ = true;
      dragOffset_ = event->globalPosition().toPoint() - pos();
    }
    return;
  }
  if (!hit || !hit->IsEnabled()) return;
  SetHot(hit, point);
  pressed_ = hit;
  if (hit->IsFocusable()) SetFocusControl(hit);
  hit->OnMouseDown(point);
  // OnMouseDown may retire the control, which clears pressed_; the event is then not sent for a
  // control that has gone.
  if (pressed_ == hit) DispatchEvent(Event{EventType::kButtonDown, hit, point});
}

void Window::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  if (!root_) return;
  const QPoint point = event->position().toPoint();
  // Drag goes to the pressed control even when the cursor is outside it. Disabled controls never
  // become hot.
  if (pressed_ && (event->buttons() & Qt::LeftButton)) pressed_->OnMouseDrag(point);
  Control* hit = root_->FindAt(point);
  if (hit && !hit->IsEnabled()) hit = nullptr;
  SetHot(hit, point);
}

void Window::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  Control* pressed = pressed_;
  // Cleared before the call, so OnMouseUp may start a new press or retire the control. The release
  // counts as inside when it lands on the pressed control or one of its descendants.
  pressed_ = nullptr;
  if (!pressed || !root_) return;
  const QPoint point = event->position().toPoint();
  const bool inside = IsSameOrInside(root_->FindAt(point), pressed);
  pressed->OnMouseUp(point, inside);
}

void Window::wheelEvent(QWheelEvent* event) {
  if (!root_) return;
  // Goes from the innermost control outwards until one takes the wheel step.
  for (Control* c = root_->FindAt(event->position().toPoint()); c; c = c->Parent()) {
    if (c->OnWheel(event->angleDelta().y())) return;
  }
}

void Window::leaveEvent(QEvent*) { SetHot(nullptr, QPoint()); }

void Window::SetHot(Control* control, QPoint point) {
  if (control == hot_) return;
  Control* old = hot_;
  hot_ = control;
  if (old) {
    old->OnMouseLeave();
    // OnMouseLeave may change hot_; the events are then not sent for a hot state that is already
    // stale.
    if (hot_ == control) DispatchEvent(Event{EventType::kMouseLeave, old, point});
  }
  if (control && hot_ == control) {
    control->OnMouseEnter();
    DispatchEvent(Event{EventType::kMouseEnter, control, point});
  }
  setCursor(hot_ ? hot_->Cursor() : Qt::ArrowCursor);
}

void Window::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Order: the subclass's OnKeyDown, then Tab, then Return/Enter/Space on the focused control,
  // then arrows, and last Qt's default.
  if (OnKeyDown(key, event->modifiers())) return;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    MoveFocus(key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  if (activates && focus_ && focus_->IsFocusable()) {
    focus_->Activate();
    return;
  }
  if (focus_ && IsArrowKey(key) && focus_->OnArrowKey(IsForwardArrow(key, rightToLeft_))) return;
  QWidget::keyPressEvent(event);
}

bool Window::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && root_) {
    auto* help = static_cast<QHelpEvent*>(event);
    Control* hit = root_->FindAt(help->pos());
    while (hit && hit->ToolTip().isEmpty()) hit = hit->Parent();
    if (hit) {
      QToolTip::showText(help->globalPos(), hit->ToolTip(), this, hit->Rect());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  // Tab must reach keyPressEvent instead of moving Qt's widget focus.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void Window::SetFocusControl(Control* control, bool visible) {
  // The same control again only updates whether focus is shown.
  if (focus_ == control) {
    focusVisible_ = visible;
    update();
    return;
  }
  if (focus_) focus_->OnFocus(false);
  focus_ = control;
  focusVisible_ = visible;
  if (focus_) {
    focus_->OnFocus(true);
    // For a focusable Edit, the window neither takes Qt focus nor sends the accessibility focus
    // notice here.
    if (!focus_->IsFocusable() || focus_->TypeName() != "Edit") {
      setFocus(Qt::OtherFocusReason);
      focus_->NotifyAccessibility(QAccessible::Focus);
    }
  }
  update();
}

bool Window::focusNextPrevChild(bool next) {
  // Qt's own focus chain is replaced by the control order, and the move is always reported as
  // handled.
  MoveFocus(next);
  return true;
}

void Window::MoveFocus(bool forward) {
  if (!root_) return;
  std::vector<Control*> order;
  root_->ForEach([&order](Control* c) {
    if (c->IsFocusable()) order.push_back(c);
  });
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  // Example with three focusable controls: with no focus, forward gives (-1 + 1 + 3) % 3 = 0 and
  // backward gives (0 - 1 + 3) % 3 = 2. From index 2, forward wraps to 0.
  int index = it == order.end() ? (forward ? -1 : 0) : int(it - order.begin());
  index = (index + (forward ? 1 : -1) + int(order.size())) % int(order.size());
  SetFocusControl(order[index], true);
}

bool Window::OnSystemCommand(SystemCommand command) {
  switch (command) {
    case SystemCommand::kClose:
      // Closing is left to OnCloseRequest; the window closes only if that handler calls Close().
      OnCloseRequest();
      return true;
    case SystemCommand::kMinimize:
      showMinimized();
      return true;
    case SystemCommand::kMaximize:
      showMaximized();
      return true;
    case SystemCommand::kRestore:
      showNormal();
      return true;
  }
  return false;
}

void Window::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    // The window manager asks to close: that is the system menu's close. A Close()
    // from the handler cannot nest into this close; the event says yes instead.
    OnSystemCommand(SystemCommand::kClose);
    if (!closing_) {
      event->ignore();
      return;
    }
  }
  event->accept();
  FinishClose(true);
}

void Window::FinishClose(bool notify) {
  // closed_ keeps the work to one run when both closeEvent and the destructor reach here.
  if (closed_) return;
  closed_ = true;
  animationTimer_.stop();
  auto& list = OpenList();
  // Taken before the erase, so only the closing of the most recent window hands top status to the
  // new back of the list.
  const bool wasMostRecent = !list.empty() && list.back() == this;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (owner_ && --owner_->openOwnedWindows_ == 0) {
    owner_->setEnabled(true);
    owner_->activateWindow();
    owner_->setFocus(Qt::ActiveWindowFocusReason);
  }
  if (notify) OnClosed();
  if (wasMostRecent && !list.empty()) list.back()->OnBecameTopWindow();
}

void Window::DispatchEvent(const Event& event) {
  // A handler may close the window or remove controls; the flag tells whether the
  // window is still there to continue bubbling.
  auto alive = weak_.Token();
  // Sender handlers run first; a true return or a window destroyed during the handler ends the
  // dispatch.
  if (event.sender->RunHandlers(event) || alive.expired()) return;
  for (Control* c = event.sender->Parent(); c; c = c->Parent()) {
    if (c->RunBubbledHandlers(event) || alive.expired()) return;
  }
  // Clicks nobody handled on the named closebtn/minbtn controls fall back to the system commands.
  if (event.type == EventType::kClick) {
    const std::string& name = event.sender->Name();
    if (name == "closebtn") {
      OnSystemCommand(SystemCommand::kClose);
      return;
    }
    if (name == "minbtn") {
      OnSystemCommand(SystemCommand::kMinimize);
      return;
    }
  }
  OnEvent(event);
}

void Window::StartAnimation(Control* control) {
  animating_.insert(control);
  // The clock restarts only when the timer was idle, so the first step measures from here.
  if (!animationTimer_.isActive()) {
    animationClock_.start();
    animationTimer_.start();
  }
}

void Window::AnimationStep() {
  // Milliseconds since the previous step. The set is copied because Animate may add or remove
  // controls, and the count check skips any removed during this step.
  const int elapsed = static_cast<int>(animationClock_.restart());
  const std::set<Control*> current = animating_;
  for (Control* control : current) {
    if (animating_.count(control) && !control->Animate(elapsed)) animating_.erase(control);
  }
  if (animating_.empty()) animationTimer_.stop();
}

void Window::Retire(std::unique_ptr<Control> control) {
  // The whole subtree is forgotten at once, so no window pointer or animation refers to it.
  control->ForEach([this](Control* c) { ForgetControl(c); });
  // Deletion waits for a queued call, so a control retired from its own handler is not destroyed
  // while it runs; only the first retirement in a batch queues the clear.
  if (retired_.empty()) {
    QMetaObject::invokeMethod(this, [this] { retired_.clear(); }, Qt::QueuedConnection);
  }
  retired_.push_back(std::move(control));
}

// Clears every pointer the window holds to the control, including its accessibility entry.
void Window::ForgetControl(Control* control) {
  animating_.erase(control);
  if (hot_ == control) hot_ = nullptr;
  if (pressed_ == control) pressed_ = nullptr;
  if (focus_ == control) focus_ = nullptr;
  accessible_.Forget(control);
}

}  // namespace vht::kit
