// The engine's life: the multi handle, the handle pool, the checker's wake-up and the
// trace file.
#include "net/transfer_engine.h"

#include "base/file_util.h"
#include "base/tick.h"

namespace vht::net {

TransferEngine::~TransferEngine() { Shutdown(); }

void TransferEngine::Init(const NetEnvironment& env) {
  env_ = env;
  multi_.reset(curl_multi_init());
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  largeMulti_.reset(curl_multi_init());
  curl_multi_setopt(largeMulti_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  checker_.SetNotify([this] { curl_multi_wakeup(multi_.get()); });
  speed_.Configure(env_.maxTransfers);
  speed_.StartJob(JobMode::kNormal, TickCount());
  FillHandlePool();
  trace_.Reset(JoinPath(env_.saveFolder, "dltrace.log"));
}

void TransferEngine::Shutdown() {
  if (!multi_) return;
  CancelAll(JobMode::kNormal);
  // The check threads wake the multi handle; they end before it goes.
  checker_.Stop();
  handlePool_.clear();
  for (CURL* handle : allHandles_) curl_easy_cleanup(handle);
  allHandles_.clear();
  multi_.reset();
  largeMulti_.reset();
}

}  // namespace vht::net
