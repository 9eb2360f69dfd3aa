/*
 * Answers HTTP requests on a loopback port with faulty answers chosen per request. Handle records
 * each request, splits the path into a mode segment and a content file, and lets a per-file
 * override replace the mode. It tries the hostile modes in AnswerHostile before the ordinary ones.
 * File answers read only the asked span, take ranges through TakeRange rather than the library,
 * and stream through providers that add to streamedBytes_. One mutex guards the recorded requests,
 * the drop-once set and the overrides. stopping_ and a condition variable let the destructor cut
 * streams and stalls short.
 */
#include "servers/fault_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace vht::test {
namespace {

// At most 16 KiB per 60 ms pause, which is about 267 KiB/s for the slow mode before any write
// time.
constexpr size_t kTrickleBytes = 16384;
constexpr auto kTricklePause = std::chrono::milliseconds(60);
constexpr int64_t kEndlessBytes = int64_t{10} << 30;
constexpr int64_t kJsonFloodBytes = int64_t{200} << 20;
constexpr int kStallSeconds = 300;

struct Span {
  size_t offset = 0;
  size_t length = 0;
};

// The single range of `request` within a body of `size` bytes (the whole body when none).
// The server's own range handling is switched off so that each mode answers exactly as
// it means to.
Span TakeRange(const httplib::Request& request, size_t size) {
  // Ranges arrive parsed as (first, last) pairs, with -1 for an absent end, and only the first
  // pair is used. For a size of 1000, bytes=-100 gives {900,100}, bytes=200- gives {200,800},
  // bytes=200-299 gives {200,100}, and a start past the end gives an empty span.
  auto& ranges = const_cast<httplib::Request&>(request).ranges;
  Span span{0, size};
  if (!ranges.empty()) {
    auto [first, last] = ranges.front();
    if (first < 0) {
      size_t tail = std::min(size, static_cast<size_t>(last));
      span = {size - tail, tail};
    } else {
      size_t begin = std::min(size, static_cast<size_t>(first));
      size_t end = last < 0 ? size : std::min(size, static_cast<size_t>(last) + 1);
      span = {begin, end > begin ? end - begin : 0};
    }
  }
  ranges.clear();
  return span;
}

void MarkPartial(const httplib::Request& request, httplib::Response& response, Span span,
                 size_t size) {
  // The status depends on whether a Range header was sent, not on the span. A request without one
  // gets 200 with whatever span the caller chose.
  if (request.get_header_value("Range").empty()) {
    response.status = 200;
    return;
  }
  response.status = 206;
  response.set_header("Content-Range", "bytes " + std::to_string(span.offset) + "-" +
                                           std::to_string(span.offset + span.length - 1) + "/" +
                                           std::to_string(size));
}

int64_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Reads only the asked part, so that huge sparse files can be served.
bool ReadSpan(const std::string& path, Span span, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->assign(span.length, '\0');
  ssize_t n = ::pread(fd, out->data(), span.length, static_cast<off_t>(span.offset));
  ::close(fd);
  return n == static_cast<ssize_t>(span.length);
}

}  // namespace

FaultServer::FaultServer(std::string contentFolder)
    : contentFolder_(std::move(contentFolder)), server_(std::make_unique<httplib::Server>()) {}

// stopping_ is set under the mutex before notifying, so a stalled handler cannot miss the wakeup
// between its check and its wait. Setting it before server_->stop makes providers return false and
// stalls end, so the listen thread can finish and be joined.
FaultServer::~FaultServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool FaultServer::Start(std::string* error) {
  server_->set_keep_alive_timeout(1);
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Handle(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  // The system picks the port. Listening starts on its own thread afterwards, so the port is
  // already known before any request arrives.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    *error = "cannot bind 127.0.0.1";
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  for (int i = 0; i < 200 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!server_->is_running()) *error = "server did not start";
  return server_->is_running();
}

std::string FaultServer::Url(const std::string& mode) const { return RootUrl() + mode + "/"; }

std::string FaultServer::RootUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<RecordedRequest> FaultServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FaultServer::CountRequests(const std::string& mode) const {
  std::lock_guard lock(mutex_);
  std::string prefix = "/" + mode + "/";
  // The prefix holds the whole segment and both slashes, so counting "slow" does not count
  // "slow.a" requests.
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const auto& r) {
    return r.target.compare(0, prefix.size(), prefix) == 0;
  }));
}

void FaultServer::Record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back({request.method, request.target, request.get_header_value("Range"),
                       request.get_header_value("Content-Type"), request.body});
}

bool FaultServer::FirstRequestFor(const std::string& target) {
  std::lock_guard lock(mutex_);
  // True only the first time a target is seen. The set keeps every target for the server's
  // lifetime.
  return dropped_.insert(target).second;
}

void FaultServer::AnswerAs(const std::string& file, const std::string& mode) {
  std::lock_guard lock(mutex_);
  answerAs_[file] = mode;
}

void FaultServer::ForgetAnswers() {
  std::lock_guard lock(mutex_);
  answerAs_.clear();
}

std::string FaultServer::ModeFor(const std::string& file, const std::string& mode) const {
  std::lock_guard lock(mutex_);
  auto chosen = answerAs_.find(file);
  return chosen == answerAs_.end() ? mode : chosen->second;
}

void FaultServer::PauseUnlessStopping(int seconds) {
  std::unique_lock lock(mutex_);
  // Returns when `seconds` pass, or as soon as the destructor sets stopping_. With 0 it returns
  // immediately.
  stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
}

void FaultServer::StreamGenerated(httplib::Response& response, int64_t length, bool announced,
                                  std::function<void(int64_t offset, std::string* piece)> fill) {
  // Shared by both transfer styles. Each call writes up to 64 KiB of 'a' from `offset`, reshaped
  // by `fill`, and marks the sink done at `length`. It returns false, dropping the connection,
  // once the server is stopping or a write fails.
  auto provide = [this, length, fill](size_t offset, httplib::DataSink& sink) {
    if (stopping_) return false;
    if (static_cast<int64_t>(offset) >= length) {
      sink.done();
      return true;
    }
    std::string piece(static_cast<size_t>(std::min<int64_t>(1 << 16, length - offset)), 'a');
    fill(static_cast<int64_t>(offset), &piece);
    if (!sink.write(piece.data(), piece.size())) return false;
    streamedBytes_ += static_cast<int64_t>(piece.size());
    return true;
  };
  if (!announced) return response.set_chunked_content_provider("application/octet-stream", provide);
  response.set_content_provider(static_cast<size_t>(length), "application/octet-stream",
                                [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                  return provide(offset, sink);
                                });
}

bool FaultServer::AnswerHostile(const std::string& mode, const httplib::Request& request,
                                httplib::Response& response, const std::string& local) {
  if (mode == "loop") {
    TakeRange(request, 0);
    response.set_redirect(request.target);
    return true;
  }
  if (mode == "endless") {
    TakeRange(request, 0);
    StreamGenerated(response, kEndlessBytes, true, [](int64_t, std::string*) {});
    return true;
  }
  if (mode == "json-flood" || mode == "json-flood-chunked") {
    TakeRange(request, 0);
    // The body is head, then 'a' filler, then tail: {"DlcAddr": "aaaa…"}, 200 MiB in total.
    static const std::string head = R"({"DlcAddr": ")";
    static const std::string tail = R"("})";
    const bool announced = mode == "json-flood";
    StreamGenerated(response, kJsonFloodBytes, announced, [](int64_t offset, std::string* piece) {
      for (size_t i = 0; i < piece->size(); ++i) {
        const int64_t at = offset + static_cast<int64_t>(i);
        const int64_t fromEnd = kJsonFloodBytes - at;
        if (at < static_cast<int64_t>(head.size())) (*piece)[i] = head[at];
        // fromEnd is 1 for the last byte, which gets tail[1] ('}'), and 2 for the byte before it,
        // which gets tail[0] ('"').
        if (fromEnd <= static_cast<int64_t>(tail.size())) (*piece)[i] = tail[tail.size() - fromEnd];
      }
    });
    return true;
  }
  if (mode != "lying-length" && mode != "wrong-range" && mode != "stall") return false;
  const int64_t size = SizeOf(local);
  auto body = std::make_shared<std::string>();
  Span span = TakeRange(request, static_cast<size_t>(std::max<int64_t>(size, 0)));
  // wrong-range moves the start one byte on and reports that in Content-Range. For a 1000-byte
  // file, bytes=100-199 is answered as bytes 101-200/1000, and a request with no Range gets 206
  // with bytes 1-999/1000.
  if (mode == "wrong-range" && span.offset + 1 < static_cast<size_t>(size)) {
    span.offset += 1;
    span.length = std::min(span.length, static_cast<size_t>(size) - span.offset);
  }
  if (size < 0 || span.length == 0 || !ReadSpan(local, span, body.get())) {
    response.status = 404;
    return true;
  }
  if (mode == "wrong-range") {
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(span.offset) + "-" +
                                             std::to_string(span.offset + span.length - 1) + "/" +
                                             std::to_string(size));
    response.set_content(*body, "application/octet-stream");
    return true;
  }
  MarkPartial(request, response, span, static_cast<size_t>(size));
  const bool lying = mode == "lying-length";
  // lying-length sends the whole span but announces twice its size. stall announces the true size
  // but sends only half.
  const size_t sent = lying ? body->size() : body->size() / 2;
  response.set_content_provider(
      lying ? body->size() * 2 : body->size(), "application/octet-stream",
      [this, body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= sent) {
          // A stall holds the connection for kStallSeconds, or until destruction, before closing
          // it. lying-length closes at once after its last byte.
          PauseUnlessStopping(sent < body->size() ? kStallSeconds : 0);
          return false;
        }
        const size_t piece = std::min(length, sent - offset);
        if (!sink.write(body->data() + offset, piece)) return false;
        streamedBytes_ += static_cast<int64_t>(piece);
        return true;
      });
  return true;
}

void FaultServer::Handle(const httplib::Request& request, httplib::Response& response) {
  Record(request);
  const std::string& path = request.path;
  // For /slow.a/dir/f, the segment is "slow.a", the file is "dir/f" and the mode is "slow", unless
  // an override exists for "dir/f".
  size_t slash = path.find('/', 1);
  // "<kind>.<suffix>" lets a test give one kind several base URLs that it counts apart.
  std::string segment = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string file = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  std::string mode = ModeFor(file, segment.substr(0, segment.find('.')));
  // A file part containing ".." gets an empty local path, so every mode that reads a file answers
  // 404.
  const std::string local = file.find("..") == std::string::npos ? contentFolder_ + "/" + file : "";
  if (AnswerHostile(mode, request, response, local)) return;

  if (mode == "track" || mode == "v1") {
    TakeRange(request, 0);
    response.set_content("{}", "application/json");
    return;
  }
  if (mode == "500" || mode == "notjson" || mode == "missing" || mode == "forbidden") {
    TakeRange(request, 0);
    response.status = mode == "500"       ? 500
                      : mode == "missing" ? 404
                      : mode == "forbidden" ? 403
                                            : 200;
    response.set_content(mode == "notjson" ? "this is not json" : "no", "text/plain");
    return;
  }
  if (mode == "redirect" || mode == "redirect-ftp") {
    TakeRange(request, 0);
    response.set_redirect(mode == "redirect" ? "/ok/" + file : "ftp://127.0.0.1:1/" + file);
    return;
  }
  const bool ignoresRange = mode == "norange" || mode == "norange-drop-once";
  const bool dropsOnce = mode == "drop-once" || mode == "norange-drop-once";
  const bool servesFile = mode == "ok" || mode == "wrong" || mode == "short" || mode == "slow" ||
                          ignoresRange || dropsOnce;
  int64_t size = SizeOf(local);
  if (!servesFile || size < 0) {
    TakeRange(request, 0);
    response.status = 404;
    return;
  }
  Span span = TakeRange(request, static_cast<size_t>(size));
  // short halves the span after range parsing, so Content-Range matches the half. For example,
  // bytes=0-999 of a 2000-byte file is answered as bytes 0-499/2000.
  if (mode == "short") span.length /= 2;
  if (ignoresRange) span = {0, static_cast<size_t>(size)};
  auto body = std::make_shared<std::string>();
  if (!ReadSpan(local, span, body.get())) {
    response.status = 500;
    return;
  }
  if (mode == "wrong") {
    for (char& c : *body) c = static_cast<char>(~c);
  }
  if (ignoresRange) {
    response.status = 200;
  } else {
    MarkPartial(request, response, span, static_cast<size_t>(size));
  }

  // Keyed by the full path, mode segment included, so /drop-once/f and /drop-once.a/f each drop
  // their own first request.
  bool drop = dropsOnce && FirstRequestFor(path);
  bool trickle = mode == "slow";
  if (drop || trickle || ignoresRange) {
    // A drop announces the full size but stops at half, closing the connection mid-body. norange
    // and slow send everything. All three send pieces of at most 16 KiB and check stopping_ before
    // each piece.
    size_t limit = drop ? body->size() / 2 : body->size();
    response.set_content_provider(
        body->size(), "application/octet-stream",
        [this, body, limit, trickle](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= limit || stopping_) return false;
          size_t piece = std::min({length, kTrickleBytes, limit - offset});
          if (!sink.write(body->data() + offset, piece)) return false;
          streamedBytes_ += static_cast<int64_t>(piece);
          if (trickle) std::this_thread::sleep_for(kTricklePause);
          return true;
        });
    return;
  }
  // ok, wrong and short answers are handed over whole and do not count toward StreamedBytes.
  response.set_content(*body, "application/octet-stream");
}

}  // namespace vht::test
