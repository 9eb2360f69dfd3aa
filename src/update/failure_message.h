// What the error box says above its detail line when an update fails: that the disk
// under the folder being written is full (with the folder, the space the work needs
// and the space free), that the server cannot be reached (with its address), that the
// server keeps sending damaged data, or else the general update error. Plain functions;
// any thread.
#pragma once

#include <cstdint>
#include <string>

#include "context/prompt.h"

namespace vht {

// Where the failing work writes and how much it needs there; empty when it writes
// nothing (a request to the gate).
struct WriteTarget {
  std::string folder;
  int64_t bytesNeeded = 0;
};

// The failure as the state recorded it.
struct FailureFacts {
  int32_t code = 0;
  std::string text;
  std::string detail;
  WriteTarget target;
};

// Below this much free space a failed write counts as a full disk: no buffer of a
// transfer or a patch fits any more.
inline constexpr int64_t kNearlyFullBytes = int64_t{4} << 20;

// `freeBytes`: what the target's file system has free now (-1 unknown).
PromptText FailureMessage(const FailureFacts& facts, int64_t freeBytes);

// The address a connection failure names: the detail when it is a URL, else the host
// in the transfer's text ("Failed to connect to HOST port …", "Could not resolve host:
// HOST"); empty when the failure is not one of reaching the server.
std::string UnreachableAddress(const FailureFacts& facts);

}  // namespace vht
