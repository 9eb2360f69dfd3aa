// PipelineHost: the worker side of one launcher run — the worker thread, the download
// manager and the update pipeline — started and stopped in the order the launcher
// needs, and the work the launcher leaves for its exit. The windows' start-up and the
// headless `vhtctl update` both run the pipeline through it.
//
// Start, Stop and FinishExit are called on the thread that owns the host (the UI
// thread in the launcher); the pipeline is reached through Poster() from any thread.
#pragma once

#include <memory>

#include "base/worker_thread.h"
#include "context/launcher_context.h"
#include "context/net_bindings.h"
#include "net/download_manager.h"
#include "update/pipeline.h"

namespace vht {

class PipelineHost {
 public:
  PipelineHost(LauncherContext& context, PipelineHooks hooks);
  ~PipelineHost();
  PipelineHost(const PipelineHost&) = delete;
  PipelineHost& operator=(const PipelineHost&) = delete;

  // Starts the worker: the download manager, applied settings reaching it, the records
  // and versions, and the first tick (the launcher stage); `held`, the first tick waits
  // for Pipeline::Release (through the poster). False when the thread could not start;
  // the windows still open then.
  bool Start(bool held = false);
  // Saves the download log, stops every transfer at its next check, then the worker (its
  // clean-up ends the states and shuts the download manager down). Resume records and
  // apply lists stay.
  void Stop();
  // After Stop: the replacer takes over what a launcher update left for the exit.
  void FinishExit();

  // Any thread, while started.
  PipelinePoster Poster() const { return poster_; }
  net::DownloadManager& downloads() { return downloads_; }

 private:
  void StartOnWorker();
  void StopOnWorker();

  LauncherContext& context_;
  PipelineHooks hooks_;
  WindowMessageObserver transferObserver_;  // before the manager that reports to it
  net::DownloadManager downloads_;
  std::unique_ptr<Pipeline> pipeline_;  // worker thread only
  PipelinePoster poster_;               // written before Start() returns
  RunFlags exitWork_;                   // copied by the worker's clean-up
  bool held_ = false;                   // written before the worker starts
  WorkerThread worker_;
};

}  // namespace vht
