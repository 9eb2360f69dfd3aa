// What the download manager and the usage reports take from the launcher: the
// deployment values, the overrides of save/setting.json, and live views of the
// settings, the download log and the facts reports carry. Built once by the worker's
// start-up for DownloadManager::Init. Also the way applied settings reach the manager.
#pragma once

#include "context/launcher_context.h"
#include "net/download_manager.h"
#include "net/net_environment.h"

namespace vht {

// Turns the download manager's reports into messages for the main window.
class WindowMessageObserver final : public net::TransferObserver {
 public:
  explicit WindowMessageObserver(LauncherContext& context) : context_(context) {}
  void OnTransferProgress(int64_t totalBytes, int64_t doneBytes) override;
  void OnTransferSpeed(int64_t secondsLeft, int64_t bytesPerSecond) override;
  void OnTransferPaused(bool paused) override;

 private:
  LauncherContext& context_;
};

// The callbacks read `context` when they are called; it and `observer` must outlive the
// manager.
net::NetEnvironment MakeNetEnvironment(LauncherContext& context, net::TransferObserver& observer);

// The facts a report carries, as they are now.
net::LauncherFacts CurrentLauncherFacts(LauncherContext& context);

// Pushes the user's speed limits into the transfers now and whenever applied settings
// change one, and reports the effective limits. The app installs it at start-up; both
// must outlive the launcher run.
void ConnectSettingsToTransfers(LauncherContext& context, net::DownloadManager& downloads);

}  // namespace vht
