#include "platform/desktop_windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace vht::platform {
namespace {

// _NET_ACTIVE_WINDOW's source indication for a request made on the user's behalf by a
// tool other than the window's own application.
constexpr uint32_t kActivationFromTool = 2;

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

// The X server of DISPLAY, or null.
Connection Connect(xcb_window_t* root) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  int screenNumber = 0;
  Connection connection(xcb_connect(display, &screenNumber));
  if (xcb_connection_has_error(connection.get())) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  *root = screens.data->root;
  return connection;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// The children of each of `windows`, each one's topmost first; the requests go out
// together.
std::vector<xcb_window_t> ChildrenTopFirst(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_query_tree_cookie_t> cookies;
  for (xcb_window_t window : windows) cookies.push_back(xcb_query_tree(connection, window));
  std::vector<xcb_window_t> children;
  for (xcb_query_tree_cookie_t cookie : cookies) {
    auto tree = Owned(xcb_query_tree_reply(connection, cookie, nullptr));
    if (!tree) continue;
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    const xcb_window_t* last = first + xcb_query_tree_children_length(tree.get());
    children.insert(children.end(), std::make_reverse_iterator(last), std::make_reverse_iterator(first));
  }
  return children;
}

// WM_CLASS holds the instance name and then the class name, each ending in a NUL.
bool ClassIs(xcb_get_property_reply_t* property, const std::string& windowClass) {
  if (property == nullptr) return false;
  const char* value = static_cast<const char*>(xcb_get_property_value(property));
  const std::string text(value, xcb_get_property_value_length(property));
  const size_t instanceEnd = text.find('\0');
  return instanceEnd != std::string::npos && text.compare(instanceEnd + 1, std::string::npos, windowClass + '\0') == 0;
}

// The first of `windows` whose class is `windowClass`, else 0; the requests go out
// together.
xcb_window_t FirstOfClass(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows,
                          const std::string& windowClass) {
  std::vector<xcb_get_property_cookie_t> cookies;
  for (xcb_window_t window : windows) {
    cookies.push_back(xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
  }
  xcb_window_t found = 0;
  for (size_t i = 0; i < cookies.size(); ++i) {
    auto property = Owned(xcb_get_property_reply(connection, cookies[i], nullptr));
    if (found == 0 && ClassIs(property.get(), windowClass)) found = windows[i];
  }
  return found;
}

// Sends a 32-bit client message about `window` to `destination`.
bool SendClientMessage(xcb_connection_t* connection, xcb_window_t destination, uint32_t eventMask,
                       xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  std::memcpy(event.data.data32, data, sizeof data);
  auto error = Owned(xcb_request_check(
      connection, xcb_send_event_checked(connection, 0, destination, eventMask, reinterpret_cast<const char*>(&event))));
  return type != XCB_ATOM_NONE && !error;
}

}  // namespace

uint32_t FindWindowOfClass(const std::string& windowClass) {
  xcb_window_t root = XCB_WINDOW_NONE;
  Connection connection = Connect(&root);
  if (!connection) return 0;
  const std::vector<xcb_window_t> topLevel = ChildrenTopFirst(connection.get(), {root});
  if (xcb_window_t found = FirstOfClass(connection.get(), topLevel, windowClass)) return found;
  // A reparenting window manager puts each client window inside a frame of its own.
  return FirstOfClass(connection.get(), ChildrenTopFirst(connection.get(), topLevel), windowClass);
}

bool SendWindowMessage(uint32_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
  xcb_window_t root = XCB_WINDOW_NONE;
  Connection connection = window != 0 ? Connect(&root) : nullptr;
  if (!connection) return false;
  const uint64_t l = static_cast<uint64_t>(lParam);
  const uint32_t data[5] = {message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(wParam >> 32),
                            static_cast<uint32_t>(l), static_cast<uint32_t>(l >> 32)};
  // An empty event mask delivers the event to the client that created the window.
  return SendClientMessage(connection.get(), window, 0, window, Atom(connection.get(), kWindowMessageAtom), data);
}

bool ActivateWindow(uint32_t window) {
  xcb_window_t root = XCB_WINDOW_NONE;
  Connection connection = window != 0 ? Connect(&root) : nullptr;
  if (!connection) return false;
  xcb_connection_t* c = connection.get();
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  auto mapped = Owned(xcb_request_check(c, xcb_map_window_checked(c, window)));
  auto raised = Owned(xcb_request_check(
      c, xcb_configure_window_checked(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above)));
  if (mapped || raised) return false;
  // Without a window manager the map and the raise are all there is; with one, only it
  // may hand out the focus.
  const uint32_t data[5] = {kActivationFromTool, XCB_CURRENT_TIME, 0, 0, 0};
  SendClientMessage(c, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
                    Atom(c, "_NET_ACTIVE_WINDOW"), data);
  return true;
}

}  // namespace vht::platform
