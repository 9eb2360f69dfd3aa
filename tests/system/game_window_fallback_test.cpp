// A game window without an endpoint, on a private X server: when no window has the
// game's endpoint, messages to the game and its activation go to the topmost window
// of the game's window class, found through the window manager's frames; a live
// endpoint wins over it, and a window of another class is never taken.
#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "context/window_messages.h"
#include "platform/desktop_windows.h"
#include "platform/message_endpoint.h"
#include "servers/xvfb_server.h"
#include "support/endpoint_peers.h"
#include "support/temp_dir.h"
#include "system/game_windows.h"

namespace vht::system {
namespace {

constexpr char kGameWindowClass[] = "UnityWndClass";

// A client of the X server playing the game's windows: it creates windows with a
// WM_CLASS and reads the client messages sent to them.
class GameWindows {
 public:
  explicit GameWindows(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (connected()) screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~GameWindows() { xcb_disconnect(connection_); }
  GameWindows(const GameWindows&) = delete;
  GameWindows& operator=(const GameWindows&) = delete;

  bool connected() const { return xcb_connection_has_error(connection_) == 0; }

  // An unmapped top-level window of `windowClass`, inside a frame window as a
  // reparenting window manager would put it when `framed`.
  xcb_window_t Create(const std::string& windowClass, bool framed) {
    xcb_window_t parent = screen_->root;
    if (framed) {
      parent = NewWindow(screen_->root);
      xcb_map_window(connection_, parent);
    }
    const xcb_window_t window = NewWindow(parent);
    const std::string value = "tarn" + std::string(1, '\0') + windowClass + std::string(1, '\0');
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
    xcb_flush(connection_);
    return window;
  }

  bool IsMapped(xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // The next client message, waiting up to 10 s.
  std::optional<xcb_client_message_event_t> NextClientMessage() {
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    for (int i = 0; i < 1000; ++i) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::optional<xcb_client_message_event_t> message;
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          message = *reinterpret_cast<xcb_client_message_event_t*>(event);
        }
        std::free(event);
        if (message) return message;
      }
      ::poll(&readable, 1, 10);
    }
    return std::nullopt;
  }

 private:
  xcb_window_t NewWindow(xcb_window_t parent) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 320, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    return window;
  }

  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

class GameWindowFallbackTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    std::string error;
    ASSERT_TRUE(xvfb.Start(800, 600, &error)) << error;
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    windows = std::make_unique<GameWindows>(xvfb.display());
    ASSERT_TRUE(windows->connected());
  }
  void TearDown() override { ::unsetenv("DISPLAY"); }

  test::TempDir dir;
  test::XvfbServer xvfb;
  std::unique_ptr<GameWindows> windows;
};

TEST_F(GameWindowFallbackTest, WithoutAnEndpointTheGameClassWindowGetsMessagesAndComesForward) {
  windows->Create("OtherClass", false);
  const xcb_window_t game = windows->Create(kGameWindowClass, true);
  windows->Create("OtherClass", true);
  EXPECT_EQ(platform::FindWindowOfClass(kGameWindowClass), game);

  GameWindowList list;
  EXPECT_EQ(list.PostToGameWindows(kMsgPreDownloadSize, (uint64_t{1} << 40) + 7, -2), 1);
  const std::optional<xcb_client_message_event_t> message = windows->NextClientMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->window, game);
  const uint32_t* data = message->data.data32;
  EXPECT_EQ(data[0], kMsgPreDownloadSize);
  EXPECT_EQ(data[1] | (uint64_t{data[2]} << 32), (uint64_t{1} << 40) + 7);
  EXPECT_EQ(static_cast<int64_t>(data[3] | (uint64_t{data[4]} << 32)), -2);

  ASSERT_FALSE(windows->IsMapped(game));
  EXPECT_TRUE(list.ActivateGameWindow(kMsgRaiseGameWindow));
  EXPECT_TRUE(windows->IsMapped(game));
  EXPECT_TRUE(list.Ids().empty());
}

TEST_F(GameWindowFallbackTest, ALiveEndpointWinsAndAnotherClassIsNeverTaken) {
  windows->Create("OtherClass", false);
  GameWindowList list;
  EXPECT_EQ(list.PostToGameWindows(kMsgPreDownloadState, 0, 3), 0);
  EXPECT_FALSE(list.ActivateGameWindow(kMsgRaiseGameWindow));

  const xcb_window_t game = windows->Create(kGameWindowClass, false);
  test::FrameRecorder heard;
  auto endpoint = platform::MessageEndpoint::Listen(GameEndpointName(31),
                                                    [&heard](const platform::Frame& f) { heard.Add(f); });
  ASSERT_NE(endpoint, nullptr);
  EXPECT_EQ(list.PostToGameWindows(kMsgPreDownloadState, 0, 3), 1);
  EXPECT_TRUE(list.ActivateGameWindow(kMsgRaiseGameWindow));
  const std::vector<platform::Frame> frames = heard.WaitFor(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].message, kMsgPreDownloadState);
  EXPECT_EQ(frames[1].message, kMsgRaiseGameWindow);
  EXPECT_FALSE(windows->IsMapped(game));
}

}  // namespace
}  // namespace vht::system
