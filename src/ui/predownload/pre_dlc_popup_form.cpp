#include "ui/predownload/pre_dlc_popup_form.h"

#include <algorithm>

#include "kit/label.h"

namespace vht::ui {
namespace {

// Between the popup and the edges it is placed against.
constexpr int kPopupMargin = 5;

}  // namespace

PreDlcPopupForm::PreDlcPopupForm() {
  // A tool tip's window: above the main window, never in the task bar, never focused.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void PreDlcPopupForm::OnInitWindow() {
  SetSizeText(QStringLiteral("(0.00GB/0.00GB)"));
  SetTimeText(QStringLiteral("00:00:00"));
  SetSpeedText(QStringLiteral("0.00MB/S"));
}

void PreDlcPopupForm::SetValue(const char* name, const QString& text) {
  if (auto* label = Find<kit::Label>(name)) label->SetText(text);
}

void PreDlcPopupForm::SetSizeText(const QString& text) { SetValue("text_dlc_size", text); }
void PreDlcPopupForm::SetTimeText(const QString& text) { SetValue("text_dlc_time", text); }
void PreDlcPopupForm::SetSpeedText(const QString& text) { SetValue("text_dlc_speed", text); }

PreDlcPopupForm* OpenPreDlcPopup(kit::Window& main, int panelTop) {
  auto popup = std::make_unique<PreDlcPopupForm>();
  if (!popup->Create(nullptr, QString())) return nullptr;
  // Layout pixels are the toolkit's logical pixels: the display scale applies itself.
  // Right to left, the panel stands at the window's left edge, and so does the popup.
  const QRect frame = main.geometry();
  const int x = main.IsRightToLeft() ? frame.left() + kPopupMargin : frame.right() + 1 - kPopupMargin - popup->width();
  const int y = frame.top() + panelTop - kPopupMargin - popup->height();
  popup->move(std::max(x, 0), std::max(y, 0));
  PreDlcPopupForm* shown = popup.release();
  shown->ShowWindow(false);
  return shown;
}

}  // namespace vht::ui
