// A private X server (Xvfb) for end-to-end tests of the windows: started on a display
// number it picks itself (-displayfd), listening only on its local socket, stopped
// with the object. Used by the thread that made it.
#pragma once

#include <sys/types.h>

#include <string>

namespace vht::test {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb with one screen of `width` x `height` pixels; false with `error` set
  // when it is not installed or does not come up within 20 s.
  bool Start(int width, int height, std::string* error);
  // ":<n>", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vht::test
