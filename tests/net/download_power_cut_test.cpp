// A download of a few files from a real nginx (one resumed from its record with two
// ranges outstanding, two fresh ones, the larger files hashed while they arrive) cut at
// the changes the Env sees: the process dies there (what was written stays) or the power
// goes (what was not flushed is lost too). Afterwards no resume record claims a byte its
// part file lacks, every file is whole once the job's end was recorded (as the next
// state records it, flushing the folder), and a run with the power back ends with every
// file whole and reported once. There are hundreds of changes (one per block received),
// so an even sample of them is taken, and the outage after the run; VHT_CRASH_POINTS=N
// takes N.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/file_util.h"
#include "base/json_util.h"
#include "net/resume_record.h"
#include "support/fault_env.h"
#include "support/transfer_harness/transfer_harness.h"

namespace vht::net::testing {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1 << 20;
constexpr int kCutPoints = 40;
// Written, durably, once every file of the job reported success.
constexpr char kJobDone[] = "job_done.txt";

struct ServedFile {
  std::string name;
  std::string content;
  // The ranges an earlier, interrupted download left outstanding; none: nothing of the
  // file is on disk yet.
  std::vector<ChunkRecord> outstanding;
  std::string md5;
  int64_t Size() const { return static_cast<int64_t>(content.size()); }
};

// The ranges a record on disk leaves outstanding; false when there is no record.
bool RecordedRanges(const std::string& localPath, std::vector<ChunkRecord>* ranges) {
  std::string text;
  Json::Value record;
  if (!ReadWholeFile(ResumePath(localPath), &text) || !ParseJson(text, &record)) return false;
  for (const Json::Value& item : record["infoList"]) {
    ChunkRecord range;
    if (TakeInt(item, "index", &range.index) && TakeInt64(item, "begin", &range.begin) &&
        TakeInt64(item, "end", &range.end)) {
      ranges->push_back(range);
    }
  }
  std::sort(ranges->begin(), ranges->end(),
            [](const ChunkRecord& a, const ChunkRecord& b) { return a.begin < b.begin; });
  return true;
}

class DownloadPowerCutTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    files = {{"resumed.bin", PseudoRandomBytes(6 * kMiB, 41), {{0, 1 * kMiB, 3 * kMiB - 1}, {1, 4 * kMiB, 6 * kMiB - 1}}, ""},
             {"fresh.bin", PseudoRandomBytes(5 * kMiB, 42), {}, ""},
             {"small.bin", PseudoRandomBytes(300000, 43), {}, ""}};
    for (ServedFile& file : files) file.md5 = servers.Publish("c/" + file.name, file.content);
  }

  // The state before the run: the interrupted file's part, zeros where its record says
  // bytes are missing, and the record.
  void Prepare() const {
    fs::remove_all(dir / "update");
    fs::remove_all(dir / "save");
    CreateDirectoryTree(dir / "update");
    for (const ServedFile& file : files) {
      if (file.outstanding.empty()) continue;
      std::string part = file.content;
      for (const ChunkRecord& range : file.outstanding) {
        std::fill(part.begin() + range.begin, part.begin() + range.end + 1, '\0');
      }
      ASSERT_TRUE(WriteFileAtomic(Local(file.name), part));
      SaveResume(Local(file.name), file.md5, file.outstanding);
    }
  }

  // A run of the job that records its end, as the state after the download does.
  void DownloadAndRecord() const {
    const std::vector<Finished> finished = Download();
    const bool whole = finished.size() == files.size() &&
                       std::all_of(finished.begin(), finished.end(), [](const Finished& f) { return f.code == 0; });
    if (whole) WriteFileAtomic(Local(kJobDone), "every file arrived");
  }

  // One run of the job: every file queued, pumped until nothing is left; what it reported.
  std::vector<Finished> Download() const {
    ManagerHarness h(dir);
    h.bases = {servers.nginx.HttpUrl()};
    int64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      h.Download("c/" + files[i].name, Local(files[i].name), files[i].md5, files[i].Size(),
                 static_cast<int32_t>(i));
      total += files[i].Size();
    }
    h.manager.Transfers().AnnounceJob(total);
    EXPECT_TRUE(h.PumpUntilIdle(120)) << "the job did not end";
    return h.finished;
  }

  // A record claims every byte outside its outstanding ranges; each must be in the part
  // file as served ("" when every record keeps that promise).
  std::string RecordProblems() const {
    std::string why;
    for (const ServedFile& file : files) {
      std::vector<ChunkRecord> ranges;
      if (!RecordedRanges(Local(file.name), &ranges)) continue;
      std::string part;
      ReadWholeFile(Local(file.name), &part);
      int64_t from = 0;
      ranges.push_back({-1, file.Size(), file.Size()});
      for (const ChunkRecord& range : ranges) {
        const int64_t to = std::min(range.begin, file.Size());
        const bool present = static_cast<int64_t>(part.size()) >= to &&
                             part.compare(from, to - from, file.content, from, to - from) == 0;
        if (from < to && !present) {
          why += file.name + ": the record claims bytes " + std::to_string(from) + "-" + std::to_string(to - 1) +
                 " the part file (" + std::to_string(part.size()) + " bytes) does not hold\n";
        }
        from = std::max(from, range.end + 1);
      }
    }
    return why;
  }

  // Once the job's end is recorded, every file must be whole.
  std::string RecordedEndProblems() const {
    if (!FileExists(Local(kJobDone))) return {};
    std::string why;
    for (const ServedFile& file : files) {
      std::string content;
      if (!ReadWholeFile(Local(file.name), &content) || content != file.content) {
        why += file.name + " is not whole (" + std::to_string(content.size()) + " bytes) though the job's end is recorded\n";
      }
    }
    return why;
  }

  // What is wrong after a run that followed the cut ("" when nothing).
  std::string NextRunProblems() const {
    std::string why;
    const std::vector<Finished> finished = Download();
    for (size_t i = 0; i < files.size(); ++i) {
      const ServedFile& file = files[i];
      const auto reports = std::count_if(finished.begin(), finished.end(),
                                         [&](const Finished& f) { return f.taskId == static_cast<int32_t>(i); });
      const auto report = std::find_if(finished.begin(), finished.end(),
                                       [&](const Finished& f) { return f.taskId == static_cast<int32_t>(i); });
      if (reports != 1 || report->code != 0) {
        why += file.name + ": " + std::to_string(reports) + " reports" +
               (report != finished.end() ? ", code " + std::to_string(report->code) + " " + report->message : "") + "\n";
      }
      std::string content;
      if (!ReadWholeFile(Local(file.name), &content) || content != file.content) why += file.name + " is not whole\n";
      if (FileExists(ResumePath(Local(file.name)))) why += file.name + " keeps its record\n";
    }
    return why;
  }

  std::vector<ServedFile> files;
};

TEST_F(DownloadPowerCutTest, NoRecordClaimsMissingBytesAndTheNextRunEndsWhole) {
  Prepare();
  ASSERT_EQ(NextRunProblems(), "") << "a run without a cut";
  const test::CutReport report = test::CutAtChanges(
      {
          .restore = [this] { Prepare(); },
          .run = [this] { DownloadAndRecord(); },
          .check =
              [this] {
                // In this order: the next run mends what the outage left.
                std::string why = RecordProblems();
                why += RecordedEndProblems();
                return why + NextRunProblems();
              },
      },
      kCutPoints);
  ASSERT_GT(report.changes, 0);
  for (const std::string& violation : report.violations) ADD_FAILURE() << violation;
  std::printf("%d outages at changes of %d (a crash and a power cut at each), %zu violations\n", report.taken,
              report.changes, report.violations.size());
}

}  // namespace
}  // namespace vht::net::testing
