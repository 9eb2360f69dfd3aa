// The result codes and failure texts of file downloads and one-shot requests. A code is
// 0 for success or negative; the numbers are fixed because callers and saved reports
// rely on them, so new codes are only ever appended. Pure values and functions, usable
// from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vht::net {

inline constexpr int32_t kTransferOk = 0;
inline constexpr int32_t kNoBaseUrl = -1;        // the active base-URL list is empty
inline constexpr int32_t kRefusedPath = -1;      // the remote path would leave its base folder
inline constexpr int32_t kRangeIncomplete = -1;  // a range ended short on every base URL
inline constexpr int32_t kStartFailed = -2;      // a transfer could not start on any base URL
inline constexpr int32_t kRequestFailed = -2;    // a one-shot request failed on every base URL
inline constexpr int32_t kTransferFailed = -3;   // a transfer failed on every base URL
inline constexpr int32_t kDigestMismatch = -4;   // the digest was wrong after every base URL

inline constexpr std::string_view kDigestMismatchText = "check md5 error";

// "<operation> URL is empty", e.g. "DownloadFile URL is empty".
inline std::string NoBaseUrlText(std::string_view operation) {
  return std::string(operation) + " URL is empty";
}

inline std::string RefusedPathText(std::string_view remotePath) {
  return "refused remote path:" + std::string(remotePath);
}

// The target file could not be opened; `error` is the system's error number.
inline std::string OpenFailedText(std::string_view localPath, int error) {
  return "open:(" + std::string(localPath) + ") failed,errno:" + std::to_string(error);
}

}  // namespace vht::net
