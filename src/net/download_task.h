// DownloadTask is one byte range of one file on its way from a base URL into the target
// file. The download manager creates it, owns it while it is queued or running, and
// destroys it when the range has been reported. Worker thread only.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>

#include "net/speed_pacer.h"

namespace vht::net {

class DownloadManager;

// code 0 success or negative failure, with the failure text (empty on success).
using FileFinishedCallback = std::function<void(int32_t taskId, int32_t code,
                                                const std::string& remotePath,
                                                const std::string& message)>;
using SpeedCallback = std::function<void(int32_t taskId, double bytesPerSecond)>;

struct DownloadTask {
  DownloadManager* manager = nullptr;  // the owner, for libcurl's callbacks
  std::string remotePath;  // below the base URL; also the name reported to callbacks
  std::string localPath;   // target file
  std::string md5;         // digest of the whole file; empty: no check, one range
  CURL* handle = nullptr;  // from the handle pool while started
  int fd = -1;             // the target, open while started
  int32_t retry = 0;       // failed attempts on the current base URL
  int32_t urlIndex = 0;    // index of the base URL in use
  int32_t taskId = 0;      // the caller's id, handed back in callbacks
  int32_t chunkIndex = 0;
  int64_t lastFlushTick = 0;  // when the resume record was last written or the attempt began
  int64_t begin = 0;          // next byte to write
  int64_t end = -1;           // last byte of the range (inclusive)
  int64_t fileSize = 0;
  int64_t requestBegin = 0;   // `begin` when the current attempt started
  int bodyAccepted = -1;      // -1 not decided yet for this attempt, 0 discarded, 1 written
  SpeedPacer pacer;           // the speed cap of this transfer
  bool held = false;          // stopped by the pacer until its allowance is back
  bool followed = false;      // the file's digest is computed while it arrives
  char errorBuffer[CURL_ERROR_SIZE] = {};
  FileFinishedCallback onFinished;
  SpeedCallback onSpeed;

  bool IsComplete() const { return end < begin; }
};

}  // namespace vht::net
