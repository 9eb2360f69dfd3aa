/*
 * Installs the SIGINT and SIGTERM handlers only after the pipe and the watcher thread exist, so a
 * failed setup leaves the default handling in place. The handler reaches the watcher only through
 * the pipe's write end, held in a global. The destructor restores the default handlers and clears
 * that global before it wakes the watcher with a zero byte and joins it.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vht::vhtctl {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// Written by the destructor: the watcher ends.
constexpr unsigned char kEndWatch = 0;

volatile sig_atomic_t signalPipe = -1;

void OnSignal(int signal) {
  // Restored afterwards so the interrupted code never sees an errno changed by the write.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (signalPipe >= 0) (void)!::write(signalPipe, &byte, 1);
  errno = saved;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // Close-on-exec: the game and the replacer never hold the pipe.
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
  try {
    watcher_ = std::thread(&StopSignals::Watch, this);
  } catch (const std::system_error&) {
    return;
  }
  // Set before the handlers are installed, so a signal arriving right after installation already
  // finds the pipe.
  signalPipe = pipe_[1];
  SetHandlers(&OnSignal);
}

StopSignals::~StopSignals() {
  if (watcher_.joinable()) {
    SetHandlers(SIG_DFL);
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
    // Signal numbers are positive, so a zero byte can only be the destructor's end marker; end of
    // file or a read error also ends the watcher.
    if (got != 1 || byte == kEndWatch) return;
    onSignal_(byte);
  }
}

}  // namespace vht::vhtctl
