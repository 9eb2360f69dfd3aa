// The data path of a running transfer: libcurl's write callback puts the bytes of the
// asked range into the target file, counts them and keeps the resume record current;
// its progress callback hands the transfer's speed on.
#include <algorithm>
#include <cerrno>

#include "base/env.h"
#include "base/tick.h"
#include "net/transfer_engine.h"

namespace vht::net {
namespace {

// A file's resume record is rewritten a second after the last one, or sooner once half a
// MiB arrived since: a killed launcher then fetches less than a MiB again for each
// transfer it cut off, bytes still in the socket buffers included. A rewrite costs a
// small file's write and rename, so even a fast link spends little on it.
constexpr int64_t kPersistIntervalMs = 1000;
constexpr int64_t kPersistBytes = 512 * 1024;

}  // namespace

size_t TransferEngine::WriteToTask(char* data, size_t size, size_t count, void* userdata) {
  auto* task = static_cast<RangeTransfer*>(userdata);
  return task == nullptr ? 0 : task->engine->OnTaskData(task, data, size * count);
}

size_t TransferEngine::OnTaskData(RangeTransfer* task, const char* data, size_t size) {
  if (!running_) return 0;
  if (!IsRunningTask(task)) {
    Trace("non work task:" + std::to_string(task->fd) + ":begin:" + std::to_string(task->begin) +
          ":end:" + std::to_string(task->end));
    return 0;
  }
  if (task->body == BodyUse::kUndecided) task->body = DecideBody(*task);
  if (task->body == BodyUse::kDiscard) return size;
  if (task->body == BodyUse::kRefuse) return 0;
  // A whole-file answer waits until its file fell back to one range: written on at once,
  // it could reach the end of its own range within this pass and stop there, and the
  // rest would then be asked for again from the file's start.
  if (IsFallbackDue(*task->file)) {
    task->pace.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  SpeedPacer& pacer = speed_.pacer();
  if (!pacer.AdmitDelivery(task->pace, MonotonicMicros())) return CURL_WRITEFUNC_PAUSE;
  const int64_t delivered = static_cast<int64_t>(size);
  const int64_t skipped = std::min(task->skip, delivered);
  task->skip -= skipped;
  // Bytes past the range's end are not taken, which stops the transfer.
  const int64_t n = std::min(delivered - skipped, task->Remaining());
  if (n > 0) WriteRange(*task, data + skipped, n);
  pacer.Consume(skipped + n);
  return static_cast<size_t>(skipped + n);
}

// Only the bytes of the asked range go into the file. An error page is consumed and
// dropped. A whole file (200) for a part of it means the server ignores ranges: the file
// falls back to one range at the pump's next step, and an answer for a range further in
// is refused at once — unless it belongs to that one range, which uses it from its start.
BodyUse TransferEngine::DecideBody(RangeTransfer& task) {
  long status = 0;
  curl_easy_getinfo(task.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206) return BodyUse::kWrite;
  if (status != 200) return BodyUse::kDiscard;
  FileDownload& file = *task.file;
  bool askedWholeFile = task.requestBegin == 0 && task.end == file.request().size - 1;
  if (!askedWholeFile && !task.acceptsWholeFile && !file.rangesRefused()) {
    file.MarkRangesRefused();
    fallbacksDue_.push_back(file.id());
  }
  if (task.requestBegin != 0 && !task.acceptsWholeFile) return BodyUse::kRefuse;
  task.skip = task.requestBegin;
  return BodyUse::kWrite;
}

// Writes at `begin` and counts what reached the file. After a failed or short write the
// rest of this answer could only land at the wrong offset: it is dropped, and the next
// attempt resumes at `begin`.
int64_t TransferEngine::WriteRange(RangeTransfer& task, const char* data, int64_t n) {
  const std::string& remotePath = task.file->request().remotePath;
  auto failure = [&](const char* what) {
    Trace(std::string(what) + remotePath + ":" + std::to_string(n) + ":begin:" +
          std::to_string(task.begin) + ":end:" + std::to_string(task.end) +
          ":errno:" + std::to_string(errno));
    task.body = BodyUse::kDiscard;
    return int64_t{0};
  };
  ssize_t written = Env::Default()->WriteAt(task.fd, data, static_cast<size_t>(n), task.begin);
  if (written < 0) return failure("recv write failed:");
  if (written < n) task.body = BodyUse::kDiscard;
  task.begin += written;
  task.file->Count(written);
  task.file->AdvanceDigest();
  AddDoneBytes(written);
  if (task.file->unrecorded() >= kPersistBytes ||
      TickDelta(task.lastFlushTick, pumpTick_) >= kPersistIntervalMs) {
    task.lastFlushTick = pumpTick_;
    task.file->SaveRecord();
  }
  return written;
}

int TransferEngine::TaskProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t,
                                  curl_off_t) {
  auto* task = static_cast<RangeTransfer*>(userdata);
  if (task != nullptr) task->engine->OnTaskProgress(task);
  return 0;
}

void TransferEngine::OnTaskProgress(RangeTransfer* task) {
  if (!IsRunningTask(task) || !task->file->request().onSpeed) return;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return;
  speed_.NoteCurrentFile(task->file->localPath());
  const FileRequest& request = task->file->request();
  request.onSpeed(request.taskId, static_cast<double>(speed));
}

}  // namespace vht::net
