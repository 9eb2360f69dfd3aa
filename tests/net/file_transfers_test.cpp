// File downloads against a real nginx and the fault server: chunking, resuming,
// retries over base URLs, digest checks, cancel, and the bytes that reach the file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "net/resume_record.h"
#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

constexpr int64_t kMiB = 1 << 20;

// Gives these tests TransferTest's servers, dir and Local under one suite name.
class FileTransfersTest : public TransferTest {};

TEST_F(FileTransfersTest, LargeFileArrivesInChunksOverHttpAndHttp2) {
  // 100 MiB splits into three 33554432-byte chunks and a remainder of 100 - 96 = 4 MiB, as the
  // expected record below shows.
  const int64_t size = 100 * kMiB;
  const std::string content = PseudoRandomBytes(size, 7);
  const std::string md5 = servers.Publish("pack/big.bin", content);
  struct Case {
    const char* name;
    bool https;
  };
  for (const Case& c : {Case{"http", false}, Case{"https", true}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a new harness that trusts nginx's CA file, so the HTTPS case can verify the
    // server.
    ManagerHarness h(dir, servers.nginx.CaFile());
    h.bases = {c.https ? servers.nginx.HttpsUrl() : servers.nginx.HttpUrl()};
    // Each protocol writes into its own folder. A file already present with a matching digest
    // would need no transfer, so the second case would fetch nothing.
    const std::string target = Local(std::string(c.name) + "/big.bin");
    h.Download("pack/big.bin", target, md5, size);
    h.manager.Transfers().AnnounceJob(size);

    // Queued as three whole chunks and the 4 MiB remainder, recorded before any byte moves.
    std::vector<ChunkRecord> recorded;
    // The record is read before any pump, so it has to be written when the download is queued.
    ASSERT_TRUE(LoadResume(target, md5, size, &recorded));
    EXPECT_EQ(recorded, (std::vector<ChunkRecord>{{0, 0, 33554431},
                                                  {1, 33554432, 67108863},
                                                  {2, 67108864, 100663295},
                                                  {3, 100663296, 104857599}}));

    ASSERT_TRUE(h.PumpUntilIdle(60));
    ASSERT_EQ(h.finished.size(), 1u);
    EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
    EXPECT_EQ(h.finished[0].remotePath, "pack/big.bin");
    std::string digest;
    ASSERT_TRUE(Md5OfFile(target, &digest, nullptr));
    EXPECT_EQ(digest, md5);
    // A finished file loses its resume record.
    EXPECT_FALSE(FileExists(ResumePath(target)));
    EXPECT_EQ(h.manager.Transfers().DoneBytes(), size);
    auto progress = h.ProgressEvents();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().total, size);
    EXPECT_EQ(progress.back().done, size);
    // An empty trace means no digest mismatch or write failure was traced on the way.
    EXPECT_TRUE(h.TraceText().empty()) << h.TraceText();
  }
}

// Over HTTP/2 every transfer to a host shares one connection, where small answers would
// wait behind a large range's bytes: large ranges take HTTP/1.1 connections that carry
// nothing else, small files share the HTTP/2 one.
TEST_F(FileTransfersTest, OverHttp2LargeRangesTakeConnectionsOfTheirOwn) {
  ManagerHarness h(dir, servers.nginx.CaFile());
  h.bases = {servers.nginx.HttpsUrl()};
  // 40 MiB is one 32 MiB chunk and an 8 MiB remainder, so two range requests for the large file.
  // Each small file differs in size and content.
  const int64_t bigSize = 40 * kMiB;
  const std::string bigMd5 = servers.Publish("apart/big.bin", PseudoRandomBytes(bigSize, 3));
  h.Download("apart/big.bin", Local("apart/big.bin"), bigMd5, bigSize);
  constexpr int kSmallFiles = 40;
  for (int i = 0; i < kSmallFiles; ++i) {
    const std::string path = "apart/small" + std::to_string(i) + ".dat";
    const std::string content = PseudoRandomBytes(4096 + i, 100 + i);
    h.Download(path, Local(path), servers.Publish(path, content), static_cast<int64_t>(content.size()));
  }
  ASSERT_TRUE(h.PumpUntilIdle(60));
  ASSERT_EQ(h.finished.size(), static_cast<size_t>(kSmallFiles + 1));
  for (const Finished& f : h.finished) EXPECT_EQ(f.code, 0) << f.remotePath << ": " << f.message;
  h.manager.Shutdown();  // closes the kept-alive connections, so nginx's log settles at once

  std::set<int64_t> largeConnections;
  std::set<int64_t> smallConnections;
  int largeRequests = 0;
  for (const test::AccessLogEntry& entry : servers.nginx.SettledAccessLog()) {
    if (entry.path.rfind("/apart/", 0) != 0) continue;
    const bool large = entry.path == "/apart/big.bin";
    SCOPED_TRACE(entry.path + " " + entry.range);
    // The large file must use HTTP/1.1 and the small files HTTP/2.0. No connection id may carry
    // both kinds.
    EXPECT_EQ(entry.protocol, large ? "HTTP/1.1" : "HTTP/2.0");
    (large ? largeConnections : smallConnections).insert(entry.connection);
    largeRequests += large ? 1 : 0;
  }
  EXPECT_EQ(largeRequests, 2);  // a 32 MiB chunk and the 8 MiB remainder
  EXPECT_FALSE(smallConnections.empty());
  for (int64_t connection : largeConnections) EXPECT_EQ(smallConnections.count(connection), 0u) << connection;
}

TEST_F(FileTransfersTest, InterruptedRunResumesEachChunkFromItsRecordedBegin) {
  // 40 MiB gives two chunks. The record therefore lists two ranges, and the first one's begin
  // rising above 0 shows that its chunk is moving.
  const int64_t size = 40 * kMiB;
  const std::string content = PseudoRandomBytes(size, 11);
  const std::string md5 = servers.Publish("data/level.pak", content);
  const std::string target = Local("level.pak");
  {
    // First run: a slow server, cancelled once the record shows progress. Over plain
    // HTTP the second range waits for the first connection, so only the first moves.
    ManagerHarness first(dir);
    first.bases = {servers.faults.Url("slow")};
    first.Download("data/level.pak", target, md5, size);
    auto progressed = [&] {
      Json::Value record;
      if (!ReadJsonFile(ResumePath(target), &record)) return false;
      const Json::Value& list = record["infoList"];
      return list.size() == 2 && list[0]["begin"].asInt64() > 0;
    };
    ASSERT_TRUE(first.PumpUntil(progressed, 20));
    // Cancelling ends the run without a finished report and leaves the record as it stood.
    first.manager.Transfers().CancelAll(JobMode::kNormal);
    EXPECT_TRUE(first.finished.empty());
  }
  std::vector<ChunkRecord> recorded;
  ASSERT_TRUE(LoadResume(target, md5, size, &recorded));
  ASSERT_EQ(recorded.size(), 2u);

  // Second run: each chunk asks for the rest of its range; present bytes count at once.
  ManagerHarness second(dir);
  second.bases = {servers.faults.Url("ok")};
  second.Download("data/level.pak", target, md5, size);
  int64_t outstanding = 0;
  // Record ends are inclusive, hence + 1. For example, a range 1000..33554431 leaves 33553432
  // bytes outstanding. Everything else counts as done as soon as the download is queued.
  for (const ChunkRecord& r : recorded) outstanding += r.end - r.begin + 1;
  EXPECT_EQ(second.manager.Transfers().DoneBytes(), size - outstanding);
  EXPECT_EQ(second.log.downloadSize, size - outstanding);
  ASSERT_TRUE(second.PumpUntilIdle(30));
  ASSERT_EQ(second.finished.size(), 1u);
  EXPECT_EQ(second.finished[0].code, 0) << second.finished[0].message;
  EXPECT_EQ(LocalContent("level.pak"), content);

  std::vector<std::string> asked;
  for (const auto& r : servers.faults.Requests()) {
    if (r.target.rfind("/ok/", 0) == 0) asked.push_back(r.range);
  }
  std::vector<std::string> expected;
  for (const ChunkRecord& r : recorded) {
    expected.push_back("bytes=" + std::to_string(r.begin) + "-" + std::to_string(r.end));
  }
  // The chunks may be asked for in either order, so both lists are sorted before comparing.
  std::sort(asked.begin(), asked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asked, expected);
}

TEST_F(FileTransfersTest, WrongDigestIsFetchedThreeTimesPerBaseUrlThenFails) {
  // Large enough to be hashed while it arrives.
  const std::string content = PseudoRandomBytes(5 * kMiB, 3);
  const std::string md5 = servers.Publish("a/file.dll", content);
  ManagerHarness h(dir);
  // Both bases serve wrong bytes, and each is tried three times: six fetches. Each one adds the
  // same trace line of remote path, expected digest and the digest of what arrived.
  h.bases = {servers.faults.Url("wrong.first"), servers.faults.Url("wrong.second")};
  h.Download("a/file.dll", Local("file.dll"), md5, static_cast<int64_t>(content.size()), 42);
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].taskId, 42);
  EXPECT_EQ(h.finished[0].code, -4);
  EXPECT_EQ(h.finished[0].message, "check md5 error");
  EXPECT_EQ(servers.faults.CountRequests("wrong.first"), 3u);
  EXPECT_EQ(servers.faults.CountRequests("wrong.second"), 3u);
  // The wrong digest is taken from the file left on disk, so every attempt stored the same wrong
  // bytes.
  std::string wrongDigest = Md5OfBuffer(LocalContent("file.dll"));
  std::string line = "a/file.dll:" + md5 + "!=" + wrongDigest + "\n";
  std::string trace = h.TraceText();
  EXPECT_EQ(trace, line + line + line + line + line + line);
}

// Each row: the base URLs, the expected code and the start of the message, and how many
// requests each fault mode received.
struct FailureCase {
  const char* name;
  std::vector<std::string> modes;
  bool withDigest;
  int32_t code;
  std::string messagePrefix;
  std::vector<size_t> requestsPerMode;
};

TEST_F(FileTransfersTest, FailuresWalkTheBaseUrlsThreeAttemptsEach) {
  const std::string content = PseudoRandomBytes(5 * kMiB + 123, 5);
  const std::string md5 = servers.Publish("b/asset.bundle", content);
  const int64_t size = static_cast<int64_t>(content.size());
  const std::vector<FailureCase> cases = {
      {"500 then good", {"500", "ok"}, true, 0, "", {3, 1}},
      {"500 then good, no digest", {"500", "ok"}, false, 0, "", {3, 1}},
      {"404 everywhere", {"missing"}, true, -3, "0,404", {3}},
      {"dropped mid-range, resumed", {"drop-once"}, true, 0, "", {2}},
      {"short answers", {"short"}, true, -1, "incomplete:", {3}},
      {"short answers, no digest", {"short"}, false, -1, "incomplete:", {3}},
      {"redirect to http", {"redirect"}, true, 0, "", {1}},
      {"redirect to ftp", {"redirect-ftp"}, true, -3, "1,302,", {3}},
  };
  int round = 0;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerHarness h(dir);
    std::vector<std::string> bases;
    std::vector<std::string> modes;
    for (const std::string& mode : c.modes) {
      // Each mode gets the round number as a suffix, so CountRequests sees only this case's
      // requests and no earlier case's.
      modes.push_back(mode + "." + std::to_string(round));
      bases.push_back(servers.faults.Url(modes.back()));
    }
    ++round;
    h.bases = bases;
    // Each case writes its own file, so no case finds an earlier case's result already present.
    std::string name = "case" + std::to_string(round) + ".bundle";
    h.Download("b/asset.bundle", Local(name), c.withDigest ? md5 : "", size);
    ASSERT_TRUE(h.PumpUntilIdle(30));
    ASSERT_EQ(h.finished.size(), 1u);
    EXPECT_EQ(h.finished[0].code, c.code) << h.finished[0].message;
    EXPECT_EQ(h.finished[0].message.substr(0, c.messagePrefix.size()), c.messagePrefix)
        << h.finished[0].message;
    for (size_t i = 0; i < modes.size(); ++i) {
      EXPECT_EQ(servers.faults.CountRequests(modes[i]), c.requestsPerMode[i]) << modes[i];
    }
    // A success must leave the served bytes and no record. A failure keeps its record only where a
    // digest was given, so only those failures are checked for one.
    if (c.code == 0) {
      EXPECT_EQ(LocalContent(name), content);
      EXPECT_FALSE(FileExists(ResumePath(Local(name))));
    } else if (c.withDigest) {
      // Failed files keep their resume record so that the next run continues.
      EXPECT_TRUE(FileExists(ResumePath(Local(name))));
    }
  }
}

// Both reports arrive inside Download itself, without any pump. The present file's 5000 bytes
// count as done. The empty file is created along with its missing "sub" folder.
TEST_F(FileTransfersTest, PresentFilesAndEmptyFilesNeedNoTransfer) {
  const std::string content = PseudoRandomBytes(5000, 9);
  const std::string md5 = servers.Publish("c/ready.txt", content);
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("ok")};
  dir.Write("update/ready.txt", content);
  h.Download("c/ready.txt", Local("ready.txt"), md5, 5000, 1);
  h.Download("c/empty.txt", Local("sub/empty.txt"), "", 0, 2);
  ASSERT_EQ(h.finished.size(), 2u);
  EXPECT_EQ(h.finished[0].code, 0);
  EXPECT_EQ(h.finished[1].code, 0);
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), 5000);
  EXPECT_TRUE(FileExists(Local("sub/empty.txt")));
  EXPECT_EQ(FileSize(Local("sub/empty.txt")), 0);
  EXPECT_FALSE(h.manager.Transfers().HasWork());
  EXPECT_TRUE(servers.faults.Requests().empty());
}

TEST_F(FileTransfersTest, RefusedPathsAndMissingBaseUrlsFailAtOnce) {
  ManagerHarness h(dir);
  // Queued before any base URL is set, so it fails with the empty-URL message.
  h.Download("x/file", Local("file"), "", 10, 1);
  h.bases = {servers.faults.Url("ok")};
  // A path with ".." and an absolute path are both refused before any request is made.
  h.Download("../../etc/passwd", Local("passwd"), "", 10, 2);
  h.Download("/abs/file", Local("abs"), "", 10, 3);
  ASSERT_EQ(h.finished.size(), 3u);
  EXPECT_EQ(h.finished[0].code, -1);
  EXPECT_EQ(h.finished[0].message, "DownloadFile URL is empty");
  EXPECT_EQ(h.finished[1].code, -1);
  EXPECT_EQ(h.finished[1].message, "refused remote path:../../etc/passwd");
  EXPECT_EQ(h.finished[2].code, -1);
  EXPECT_FALSE(h.manager.Transfers().HasWork());
  EXPECT_TRUE(servers.faults.Requests().empty());
}

TEST_F(FileTransfersTest, TargetThatCannotBeOpenedFailsEveryStart) {
  servers.Publish("e/file.txt", "content");
  // A folder stands where the file should go, so opening the target fails with code -2 before any
  // base is asked.
  CreateDirectoryTree(Local("taken"));
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("ok.a"), servers.faults.Url("ok.b")};
  h.Download("e/file.txt", Local("taken"), "", 7);
  ASSERT_TRUE(h.PumpUntilIdle(10));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, -2);
  EXPECT_EQ(h.finished[0].message, "open:(" + Local("taken") + ") failed,errno:21");
  EXPECT_TRUE(servers.faults.Requests().empty());
}

// Offsets past 2 GiB: a sparse file on the server whose last range is fetched into a
// sparse local copy, resumed from a record beyond 2^31.
TEST_F(FileTransfersTest, RangesBeyondTwoGibibytesResumeAndCheck) {
  // The size lies past 2^31. Only the last 4 MiB are data; the rest is a hole that reads as zeros.
  const int64_t size = (int64_t{2} << 30) + 3 * kMiB + 17;
  const std::string tail = PseudoRandomBytes(4 * kMiB, 21);
  const int64_t tailAt = size - static_cast<int64_t>(tail.size());
  // ftruncate makes the file sparse at its full size. Then the tail is written only up to
  // filledUpTo: all of it for the server's copy, and 1234567 bytes of it for the local part.
  auto makeSparse = [&](const std::string& path, int64_t filledUpTo) {
    CreateDirectoryTree(path.substr(0, path.rfind('/')));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    int64_t count = std::min<int64_t>(filledUpTo - tailAt, static_cast<int64_t>(tail.size()));
    if (count > 0) {
      ASSERT_EQ(::pwrite(fd, tail.data(), count, tailAt), count);
    }
    ::close(fd);
  };
  std::string remote = servers.nginx.root() + "/huge/world.pak";
  makeSparse(remote, size);
  Md5 digest;
  std::string zeros(kMiB, '\0');
  // The digest covers the hole as zeros, fed in pieces of at most 1 MiB, and then the tail.
  for (int64_t done = 0; done < tailAt;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(kMiB, tailAt - done));
    digest.Update(zeros.data(), n);
    done += static_cast<int64_t>(n);
  }
  digest.Update(tail.data(), tail.size());
  const std::string md5 = digest.FinalHex();

  const std::string target = Local("world.pak");
  const int64_t resumeAt = tailAt + 1234567;
  makeSparse(target, resumeAt);
  // The last chunk's index comes from integer division of the size by the chunk size.
  const int32_t lastIndex = static_cast<int32_t>(size / kChunkSize);
  SaveResume(target, md5, {{lastIndex, resumeAt, size - 1}});

  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("ok"), servers.nginx.HttpUrl()};
  h.Download("huge/world.pak", target, md5, size);
  // The recorded bytes before resumeAt count as done as soon as the file is queued.
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), resumeAt);
  ASSERT_TRUE(h.PumpUntilIdle(60));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), size);
  EXPECT_EQ(FileSize(target), size);
  // The first base answers the single request. Its range begins past 2^31, so the offset survives
  // as a 64-bit value.
  ASSERT_EQ(servers.faults.Requests().size(), 1u);
  EXPECT_EQ(servers.faults.Requests()[0].range,
            "bytes=" + std::to_string(resumeAt) + "-" + std::to_string(size - 1));
}

}  // namespace
}  // namespace vht::net::testing

namespace vht::net::testing {
namespace {

// A write that fails part-way (here: the file-size limit) must not let the rest of the
// answer land at the wrong offset: the next attempt resumes where the file really ends.
// Only written bytes count as done, so progress never passes the file.
TEST_F(FileTransfersTest, AWriteThatFailsNeitherShiftsTheFileNorCountsTwice) {
  const std::string content = PseudoRandomBytes(600000, 31);
  const int64_t size = static_cast<int64_t>(content.size());
  servers.Publish("c/plain.bin", content);
  ManagerHarness h(dir);
  h.bases = {servers.faults.Url("slow")};
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  ::getrlimit(RLIMIT_FSIZE, &original);
  rlimit limited = original;
  limited.rlim_cur = 300000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  h.Download("c/plain.bin", Local("plain.bin"), "", size, 1);
  h.manager.Transfers().AnnounceJob(size);
  // The harness pumps until the file has reached the limit and the trace shows the failed write.
  bool writeFailed = h.PumpUntil(
      [&] { return FileSize(Local("plain.bin")) >= 300000 && h.TraceText().find("recv write failed") != std::string::npos; },
      20);
  ::setrlimit(RLIMIT_FSIZE, &original);
  ASSERT_TRUE(writeFailed) << h.TraceText();
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].code, 0) << h.finished[0].message;
  std::string written;
  ASSERT_TRUE(ReadWholeFile(Local("plain.bin"), &written));
  EXPECT_TRUE(written == content) << "the file differs from what the server holds";
  EXPECT_EQ(h.manager.Transfers().DoneBytes(), size);
  // No progress event may report more done bytes than the file holds.
  for (const Progress& p : h.ProgressEvents()) EXPECT_LE(p.done, size);
}

}  // namespace
}  // namespace vht::net::testing

namespace vht::net::testing {
namespace {

TEST_F(FileTransfersTest, AFileOfSeveralChunksReportsItsFailureOnce) {
  ManagerHarness h(dir);
  h.bases = {"http://127.0.0.1:1/"};  // nothing listens there
  // The size of 100 MiB makes several chunks, and all of them fail to connect. Still only one
  // report, with code -3, comes back, and the record stays for a later run.
  h.Download("c/big.bin", Local("big.bin"), "0123456789abcdef0123456789abcdef", 100 << 20, 7);
  ASSERT_TRUE(h.PumpUntilIdle(30));
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(h.finished[0].taskId, 7);
  EXPECT_EQ(h.finished[0].code, -3);
  EXPECT_TRUE(FileExists(ResumePath(Local("big.bin"))));
}

}  // namespace
}  // namespace vht::net::testing
