// What the download manager and the usage reports take from the launcher: the
// deployment values, the overrides of save/setting.json, and live views of the
// settings, the download log and the facts reports carry. Built once by the worker's
// start-up for DownloadManager::Init. Also the way applied settings reach the manager.
#pragma once

#include "context/launcher_context.h"
#include "net/download_manager.h"
#include "net/net_environment.h"

namespace vht {

// The callbacks read `context` when they are called; it must outlive the manager.
net::NetEnvironment MakeNetEnvironment(LauncherContext& context);

// The facts a report carries, as they are now.
net::LauncherFacts CurrentLauncherFacts(LauncherContext& context);

// Makes applied settings re-cap the download modes whose limit changed and report the
// effective limits. The app installs it at start-up; both must outlive the launcher run.
void ConnectSettingsToTransfers(LauncherContext& context, net::DownloadManager& downloads);

}  // namespace vht
