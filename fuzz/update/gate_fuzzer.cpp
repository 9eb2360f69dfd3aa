// libFuzzer target over the gate's answers: "get/urls" (content addresses, the
// pre-download addresses in the JSON text of "Others", the launcher stage's remote
// configuration) and "pre_download" (the JSON text in "info").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/gate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> content, preDownload;
  std::string error;
  for (bool wantPreDownload : {false, true}) {
    if (ParseDlcAddresses(answer, &content, &preDownload, &error, wantPreDownload) == content.empty()) {
      __builtin_trap();  // success means at least one content address
    }
  }
  ParsePreDownloadAnswer(answer, &preDownload, &error);
  RemoteConfig remote;
  LauncherGateAnswer launcher = ReadLauncherGateAnswer(answer, &remote);
  if (!launcher.usable && !launcher.contentUrls.empty()) __builtin_trap();
  return 0;
}
