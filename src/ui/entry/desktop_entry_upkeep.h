// Keeps the launcher findable in the desktop's application menu: after the main
// window's first frame, when the menu entry does not run this executable (a first
// start, or a launcher moved to another folder) or an icon size is missing, the entry
// and the icon in every hicolor size are written again. UI thread (the icon is drawn
// from the resource pack).
#pragma once

namespace vht::ui {

void KeepDesktopEntry();

}  // namespace vht::ui
