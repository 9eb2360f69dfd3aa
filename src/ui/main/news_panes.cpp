/*
 * Fetch runs only when a pane is on and allows one fetch at a time. A request made during a fetch
 * sets fetchAgain_, and all such requests together cause exactly one more fetch after the result
 * is applied. Apply swaps the toolkit's runtime pictures and the context's news links, posters and
 * categories, then rebuilds both panes.
 */
#include "ui/main/news_panes.h"

#include <utility>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "kit/resources.h"
#include "kit/window.h"
#include "update/news_document.h"
#include "update/news_feed.h"

namespace vht::ui {

void NewsPanes::SetUp(kit::Window& window) {
  window_ = &window;
  carousel_.SetUp(window);
  tabs_.SetUp(window);
  Fetch();
}

void NewsPanes::Refresh() {
  carousel_.Rebuild();
  tabs_.Rebuild();
  Fetch();
}

void NewsPanes::FollowNewsAddress() {
  // The comparison is with the address the last fetch started with, which fetchedAddress_ records
  // below.
  if (context_.Pipeline()->fields.remote.newsAddr != fetchedAddress_) Fetch();
}

void NewsPanes::Fetch() {
  if (!window_ || !(carousel_.IsOn() || tabs_.IsOn())) return;
  if (fetching_) {
    fetchAgain_ = true;
    return;
  }
  NewsSource source;
  source.newsAddr = context_.Pipeline()->fields.remote.newsAddr;
  // Recorded at the start, so a FollowNewsAddress during the fetch does not queue one more fetch
  // for the same address.
  fetchedAddress_ = source.newsAddr;
  source.languageCode = context_.SettingsSnapshot().languageCode;
  source.cacheFolder = JoinPath(context_.BaseFolder(), kNewsCacheFolder);
  source.caFile = context_.Environment().caFile;
  auto done = [token = window_->Weak().Token(), this](std::shared_ptr<NewsFeed> feed) {
    PostTask(kUiThread, [token, this, feed] {
      if (token.expired()) return;
      fetching_ = false;
      Apply(*feed);
      if (std::exchange(fetchAgain_, false)) Fetch();
    });
  };
  // fetching_ holds whether the task was posted. The stop flag is shared by pointer, so Clear can
  // still reach a fetch that is already running.
  fetching_ = PostTask(kWorkerThread, [source, running = running_, done] {
    auto feed = std::make_shared<NewsFeed>();
    FetchNews(source, *running, feed.get());
    done(feed);
  });
}

void NewsPanes::Apply(const NewsFeed& feed) {
  kit::Resources& resources = kit::Resources::Instance();
  // The previous feed's pictures are emptied in the toolkit first, so pictures dropped from the
  // new feed do not linger.
  for (const std::string& path : pictures_) resources.PutRuntimeFile(path, {});
  pictures_.clear();
  for (const auto& [path, bytes] : feed.pictures) {
    resources.PutRuntimeFile(path, bytes);
    pictures_.push_back(path);
  }
  std::map<std::string, std::string>& links = context_.ui.links;
  // Only links with the news prefix are replaced, and every other link in the context stays.
  std::erase_if(links, [](const auto& link) { return link.first.starts_with(kNewsLinkPrefix); });
  links.insert(feed.links.begin(), feed.links.end());
  context_.ui.posters = feed.posters;
  context_.ui.newsCategories = feed.categories;
  carousel_.Rebuild();
  tabs_.Rebuild();
}

void NewsPanes::Clear() {
  // A fetch under way gives up its requests.
  *running_ = false;
  carousel_.Clear();
  tabs_.Clear();
  window_ = nullptr;
}

}  // namespace vht::ui
