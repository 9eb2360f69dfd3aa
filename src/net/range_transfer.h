// RangeTransfer is one byte range of one file on its way from a base URL into the target
// file. Its FileDownload creates, owns and destroys it; the transfer engine queues and
// runs it and hands it to libcurl's callbacks. Worker thread only.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "net/attempt_position.h"
#include "net/speed_pacer.h"

namespace vht::net {

class TransferEngine;
class FileDownload;

// What the body of the current answer is good for; decided at its first byte.
enum class BodyUse {
  kUndecided,  // no byte of this answer yet
  kWrite,      // the asked range (206), or the file from its first byte (200)
  kDiscard,    // an error page: consumed and dropped, the attempt then counts as failed
  kRefuse,     // the whole file for a range further in: the transfer stops at once
};

struct RangeTransfer {
  TransferEngine* engine = nullptr;  // for libcurl's callbacks
  FileDownload* file = nullptr;             // the owner
  int32_t chunkIndex = 0;
  int64_t begin = 0;          // next byte to write
  int64_t end = -1;           // last byte of the range (inclusive)
  AttemptPosition attempt;    // base URL and failed attempts on it
  bool large = false;         // queued as bound by bandwidth rather than by round trips
  CURL* handle = nullptr;     // from the handle pool while started
  CURLM* multi = nullptr;     // the multi handle it runs on while started
  int fd = -1;                // the target, open while started
  int64_t lastFlushTick = 0;  // when the resume record was last written or the attempt began
  int64_t requestBegin = 0;   // `begin` when the current attempt started
  BodyUse body = BodyUse::kUndecided;
  // A whole-file answer is used from `begin` on: the server ignores ranges. `skip` counts
  // the bytes before it that are still to be dropped.
  bool acceptsWholeFile = false;
  int64_t skip = 0;
  PaceTurn pace;              // held or let go by the job's pacer
  char errorBuffer[CURL_ERROR_SIZE] = {};

  bool IsComplete() const { return end < begin; }
  int64_t Remaining() const { return end - begin + 1; }
};

}  // namespace vht::net
