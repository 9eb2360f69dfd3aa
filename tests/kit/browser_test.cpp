// The browser control with the real browser plugin against a small page server on the
// loopback address: the view is made only after the window's first frame, the load end
// reports the HTTP status, link clicks go to the caller, who decides whether the page
// follows them; without the plugin the control stays empty, and without the runtime
// folder the stand-in is used.
#include <httplib.h>

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/file_util.h"
#include "kit/browser/browser_control.h"
#include "kit/browser/browser_runtime.h"
#include "kit/kit_fixture.h"

// The web engine's own code frees some objects through a base without a virtual
// destructor; AddressSanitizer would stop the process for that inside the engine.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace vht::kit::test {
namespace {

class PageServer {
 public:
  PageServer() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><a id='go' href='/next'>next</a></body></html>", "text/html");
    });
    server_.Get("/next", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>next</body></html>", "text/html");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>gone</body></html>", "text/html");
    });
    // One request per connection, so that stopping never waits for an idle keep-alive.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

template <typename Done>
bool RunUntil(Done done, int limitMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

QWebEnginePage* PageOf(const BrowserControl* control) {
  auto* view = qobject_cast<QWebEngineView*>(control->View());
  return view ? view->page() : nullptr;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryTree(launcher / "cef");
    ASSERT_TRUE(CopyFileOver(WEB_VIEW_PLUGIN_PATH, launcher / (std::string("cef/") + kBrowserPluginFile)));
    ASSERT_TRUE(StartBrowserRuntime(launcher.path()));
    App();
    skin = std::make_unique<SkinFolder>();
    window.reset(CreateTestWindow(*skin, R"(<VBox><Control name="web" height="200"/></VBox>)"));
    ASSERT_TRUE(window);
    auto* box = dynamic_cast<Box*>(window->Root());
    browser = dynamic_cast<BrowserControl*>(box->Add(CreateWebControl(), 0));
    ASSERT_TRUE(browser);
  }
  // Shows the window; the views are made after its first frame.
  void ShowWindow() {
    window->show();
    window->LayoutNow();
    ASSERT_TRUE(RunUntil([&] { return browser->View() != nullptr; }));
  }
  void TearDown() override {
    window.reset();
    StopBrowserRuntime();
  }

  vht::test::TempDir launcher;
  std::unique_ptr<SkinFolder> skin;
  std::unique_ptr<TestWindow> window;
  BrowserControl* browser = nullptr;
  PageServer server;
};

TEST_F(BrowserTest, APageAskedForBeforeTheFirstFrameLoadsAfterIt) {
  int loads = 0;
  browser->SetLoadEndCallback([&](int) { ++loads; });
  browser->LoadUrl(server.Url("/"));
  window->show();
  EXPECT_EQ(browser->View(), nullptr);
  EXPECT_EQ(browser->Url(), server.Url("/"));
  ASSERT_TRUE(RunUntil([&] { return loads == 1; }));
  ASSERT_NE(browser->View(), nullptr);
  EXPECT_EQ(browser->Url(), server.Url("/"));
}

TEST_F(BrowserTest, LoadEndReportsTheHttpStatus) {
  ShowWindow();
  std::vector<int> statuses;
  browser->SetLoadEndCallback([&](int status) { statuses.push_back(status); });
  browser->LoadUrl(server.Url("/"));
  ASSERT_TRUE(RunUntil([&] { return statuses.size() == 1; }));
  browser->LoadUrl(server.Url("/missing"));
  ASSERT_TRUE(RunUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<int>{200, 404}));
  EXPECT_TRUE(browser->View()->isVisible());
}

TEST_F(BrowserTest, LinkClicksGoToTheCallerWhoDecides) {
  ShowWindow();
  std::vector<std::string> clicked;
  bool follow = false;
  int loads = 0;
  browser->SetLoadEndCallback([&](int) { ++loads; });
  browser->SetLinkClickCallback([&](const std::string& url) {
    clicked.push_back(url);
    return follow;
  });
  browser->LoadUrl(server.Url("/"));
  ASSERT_TRUE(RunUntil([&] { return loads == 1; }));
  PageOf(browser)->runJavaScript("document.getElementById('go').click()");
  ASSERT_TRUE(RunUntil([&] { return clicked.size() == 1; }));
  EXPECT_EQ(clicked[0], server.Url("/next"));
  EXPECT_EQ(browser->Url(), server.Url("/"));
  follow = true;
  PageOf(browser)->runJavaScript("document.getElementById('go').click()");
  ASSERT_TRUE(RunUntil([&] { return loads == 2; }));
  EXPECT_EQ(browser->Url(), server.Url("/next"));
}

TEST_F(BrowserTest, DeveloperToolsShowInTheSecondControl) {
  auto* box = dynamic_cast<Box*>(window->Root());
  auto* tools = dynamic_cast<BrowserControl*>(box->Add(CreateWebControl()));
  ASSERT_TRUE(tools);
  // Asked for before either view exists.
  browser->AttachDevTools(tools);
  ShowWindow();
  ASSERT_NE(PageOf(tools), nullptr);
  EXPECT_EQ(PageOf(tools)->inspectedPage(), PageOf(browser));
}

TEST_F(BrowserTest, WithoutThePluginTheControlStaysEmpty) {
  vht::test::TempDir other;
  other.Write("cef/README", "a runtime folder without the plugin");
  ASSERT_TRUE(StartBrowserRuntime(other.path()));
  browser->LoadUrl(server.Url("/"));
  window->show();
  bool painted = false;
  window->AfterFirstFrame([&] { painted = true; });
  ASSERT_TRUE(RunUntil([&] { return painted; }));
  EXPECT_EQ(browser->View(), nullptr);
  EXPECT_EQ(browser->Url(), server.Url("/"));
}

TEST(BrowserRuntimeTest, WithoutTheRuntimeFolderTheStandInIsUsed) {
  vht::test::TempDir launcher;
  EXPECT_FALSE(StartBrowserRuntime(launcher.path()));
  EXPECT_FALSE(IsBrowserRuntimeStarted());
  std::unique_ptr<Control> control = CreateWebControl();
  EXPECT_EQ(control->TypeName(), "WebStandIn");
}

}  // namespace
}  // namespace vht::kit::test
