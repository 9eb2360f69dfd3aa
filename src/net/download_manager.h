// DownloadManager is what the update states talk to: the gate's and the content's base
// URLs, the one-shot request client (documents, probes), the transfer engine (the job's
// file downloads, pause and speed cap), and reporting (the usage reports, their outbox,
// and the reports of a download's figures). It runs on the worker thread (the members
// other threads may call say so); the app owns the instance, calls Init() when the
// worker starts and Shutdown() when it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/event_reporter.h"
#include "net/net_environment.h"
#include "net/report_outbox.h"
#include "net/request_client.h"
#include "net/transfer_engine.h"

namespace vht::net {

class DownloadManager {
 public:
  DownloadManager();
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // --- Life ---
  void Init(NetEnvironment env);
  // Stops every loop, cancels every file (resume records stay), drops unsent reports and
  // releases every handle.
  void Shutdown();
  // Any thread: every request loop and transfer callback stops at its next check. The
  // UI thread calls it in its clean-up at exit.
  void StopRunning() { running_ = false; }
  bool IsRunning() const { return running_; }
  const NetEnvironment& Environment() const { return env_; }

  // --- Base URLs; every request carries the list it walks ---
  // The gate's addresses: the configured "GateURLs", else the built-in ones.
  const std::vector<std::string>& GateBaseUrls() const { return gateBaseUrls_; }
  // The content addresses of a release: the configured "DlcURLs" when there are any,
  // else `fromGate` (what the gate or a pre-download answer named).
  std::vector<std::string> ContentUrlsFor(const std::vector<std::string>& fromGate) const;

  // --- One-shot requests; each blocks until answered and calls back inside the call ---
  // Fetches a JSON document from the first of `baseUrls` that answers; a non-empty
  // `postBody` makes it a POST. Returns false when `baseUrls` is empty.
  bool DownloadMemory(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                      const std::string& postBody, const MemoryLoadedCallback& onLoaded,
                      int32_t requestId);
  // Asks for the first byte of a file; stops at the first "not found". Returns false when
  // `baseUrls` is empty.
  bool ProbeFile(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                 const std::string& postBody, const ProbeCallback& onProbed, int32_t requestId);
  // The usage reports' transport and queue.
  ReportOutbox& Outbox() { return outbox_; }

  // --- File downloads, pause and the speed cap ---
  TransferEngine& Transfers() { return transfers_; }
  const TransferEngine& Transfers() const { return transfers_; }
  // Pauses a running download or resumes a paused one, with the usage reports each sends.
  void TogglePause();

  // --- Reports of a download's figures ---
  // Sends the launcher event `action` with the job's speed and size when a speed was
  // measured.
  void ReportSpeed(const std::string& action);
  // Stores the job's figures in the transfer log and sends the detail and attribution
  // events; skipped without a measured speed when `onlyIfMeasured`.
  void ReportTransferSummary(const std::string& actionId, const std::string& eventName,
                             bool onlyIfMeasured);

  // --- Usage reports; ApplySettings calls Reports().ReportSettings(...) ---
  EventReporter& Reports() { return reporter_; }

 private:
  void Resume();

  NetEnvironment env_;
  std::vector<std::string> gateBaseUrls_;
  std::atomic<bool> running_{false};
  RequestClient requests_{running_};
  ReportOutbox outbox_{requests_};
  TransferEngine transfers_{running_};
  EventReporter reporter_;
};

}  // namespace vht::net
