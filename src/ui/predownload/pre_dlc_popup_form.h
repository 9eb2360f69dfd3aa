// PreDlcPopupForm: the small window that shows the pre-download's size, time left and
// speed while the pointer rests on the download page's hint. It takes no focus and no
// input; it stands just above the pre-download panel, inside the main window's right
// edge. UI thread; the window deletes itself when it closes.
#pragma once

#include <QString>

#include "kit/window.h"

namespace vht::ui {

class PreDlcPopupForm : public kit::Window {
 public:
  PreDlcPopupForm();
  std::string SkinFolder() const override { return "predlc"; }
  std::string SkinFile() const override { return "popup_skin.xml"; }
  std::string WindowClassName() const override { return "PreDlcPopupForm"; }

  void SetSizeText(const QString& text);
  void SetTimeText(const QString& text);
  void SetSpeedText(const QString& text);

 protected:
  void OnInitWindow() override;

 private:
  void SetValue(const char* name, const QString& text);
};

// Opens the popup over `main`: its right edge 5 pixels inside the main window's right
// edge (its left edge inside the left edge when the window is right to left) and its
// bottom 5 pixels above `panelTop` (a y of the main window's layout), clamped to the
// screen's origin. Null when the popup cannot be built.
PreDlcPopupForm* OpenPreDlcPopup(kit::Window& main, int panelTop);

}  // namespace vht::ui
