#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>

namespace vht::platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Written by the destructor: the watcher ends.
constexpr unsigned char kEndWatch = 0;

// Of the one watching instance.
volatile sig_atomic_t signalPipe = -1;
struct sigaction previousActions[std::size(kStopSignals)];

// write() is async-signal-safe; errno is kept for the code the signal interrupted.
void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (signalPipe >= 0) (void)!::write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
  // Close-on-exec: the game and the replacer never hold the pipe.
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
  try {
    watcher_ = std::thread(&StopSignals::Watch, this);
  } catch (const std::system_error&) {
    return;
  }
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // A blocking call the signal interrupts goes on rather than failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &previousActions[i]);
    // A signal ignored from the start (nohup) stays ignored.
    if (previousActions[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (watcher_.joinable()) {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], &previousActions[i], nullptr);
    }
    signalPipe = -1;
    (void)!::write(pipe_[1], &kEndWatch, 1);
    watcher_.join();
  }
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void StopSignals::Watch() {
  for (;;) {
    unsigned char byte = kEndWatch;
    const ssize_t got = ::read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kEndWatch) return;
    onStop_();
  }
}

}  // namespace vht::platform
