// The records the main window's poster carousel and news tabs show: posters with the
// link each opens, and news categories with their lines. Plain values; the UI thread
// keeps the current set in LauncherContext::ui, the worker builds new sets from the
// publisher's news document.
#pragma once

#include <string>
#include <vector>

namespace vht {

struct PosterRecord {
  std::string image;    // path inside the theme of the picture to show
  std::string linkKey;  // key of LauncherContext::ui.links; may be empty
};

struct NewsItemRecord {
  std::string title;
  std::string date;
  std::string tooltip;
  std::string linkKey;
};

struct NewsCategory {
  std::string name;
  std::vector<NewsItemRecord> items;
};

}  // namespace vht
