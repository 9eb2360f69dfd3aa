// The main window's news panes: the poster carousel and the news tabs, and the fetch
// that fills them from the publisher's news address. A fetch runs on the worker (its
// requests block); its result comes back to the UI thread bound weakly to the window,
// which hands the pictures to the toolkit, stores the posters, news and links in the
// context and rebuilds both panes. Without either pane nothing is fetched. UI thread;
// owned by the main window. The stop flag shared with a running fetch is an atomic.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "ui/main/news_tabs.h"
#include "ui/main/poster_carousel.h"

namespace vht {
struct NewsFeed;
}  // namespace vht

namespace vht::kit {
class Window;
}  // namespace vht::kit

namespace vht::ui {

class NewsPanes {
 public:
  explicit NewsPanes(LauncherContext& context) : context_(context), carousel_(context), tabs_(context) {}

  void SetUp(kit::Window& window);
  // The language or the game stage's content changed: the panes are rebuilt from what
  // the context holds and the news are fetched again.
  void Refresh();
  // The pipeline published its fields: news are fetched when the gate named another
  // news address than the last fetch used.
  void FollowNewsAddress();
  void Clear();

  PosterCarousel& Carousel() { return carousel_; }
  NewsTabs& Tabs() { return tabs_; }
  // A fetch is under way on the worker.
  bool IsFetching() const { return fetching_; }

 private:
  void Fetch();
  void Apply(const NewsFeed& feed);

  LauncherContext& context_;
  kit::Window* window_ = nullptr;
  PosterCarousel carousel_;
  NewsTabs tabs_;
  std::vector<std::string> pictures_;  // theme paths handed to the toolkit
  std::string fetchedAddress_;         // the news address of the last fetch
  bool fetching_ = false;
  bool fetchAgain_ = false;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace vht::ui
