// URL joining and the remote-path rule, chunk planning with 64-bit sizes, and the resume
// record format with what reading a stale record or a file that is not one does to the
// partial file.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "net/resume_record.h"
#include "net/url_rules.h"
#include "support/temp_dir.h"

namespace vht::net {
namespace {

TEST(UrlRulesTest, JoinUrlInsertsExactlyOneSlashAfterTheBase) {
  struct Case { const char* base; const char* path; const char* url; };
  // A slash is added only when the base is non-empty and lacks one, and a leading slash of the
  // path is kept, giving "//". The path is percent-encoded except for its slashes (space, %, # and
  // UTF-8 bytes). A path containing '?' is passed through as it stands, space included.
  const Case cases[] = {
      {"https://cdn/a/", "v.txt", "https://cdn/a/v.txt"},
      {"https://cdn/a", "v.txt", "https://cdn/a/v.txt"},
      {"", "v.txt", "v.txt"},
      {"https://cdn/a/", "/v.txt", "https://cdn/a//v.txt"},
      {"version_map.txt", "", "version_map.txt/"},
      {"https://cdn/", "TARN_Data/unity default resources", "https://cdn/TARN_Data/unity%20default%20resources"},
      {"https://cdn/", "a%b#c/ü.txt", "https://cdn/a%25b%23c/%C3%BC.txt"},
      {"https://gate/", "get/urls?key=WIN10_&udid=pc 1", "https://gate/get/urls?key=WIN10_&udid=pc 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinUrl(c.base, c.path), c.url) << c.base << " " << c.path;
}

TEST(UrlRulesTest, RemotePathsMayNotClimbOutOfTheirBase) {
  struct Case { const char* path; bool safe; };
  // Rejected are "..", which climbs above the base, absolute and drive-letter paths, backslashes,
  // empty paths and empty segments. The ".." after '?' is accepted, so the query part is not
  // checked.
  const Case cases[] = {
      {"TARN_Data/level0", true},        {"patchs/1_2_3/patch_list.txt", true},
      {"get/urls?key=a/../b&udid=1", true}, {"../x", false},
      {"a/../../x", false},              {"/etc/passwd", false},
      {"C:/x", false},                   {"a\\..\\x", false},
      {"", false},                       {"a//b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeRemotePath(c.path), c.safe) << c.path;
}

TEST(UrlRulesTest, UrlEncodeKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
  // Unlike the path in JoinUrl, '/' is encoded here too; é is the two UTF-8 bytes C3 A9.
  EXPECT_EQ(UrlEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

TEST(ChunkPlanTest, FilesSplitIntoWholeChunksAndARemainder) {
  constexpr int64_t kMiB = 1 << 20;
  struct Case { int64_t size; std::vector<ChunkRecord> chunks; };
  // Chunks are {index, begin, end} with end inclusive and 32 MiB each (33554432 bytes); 40 MiB
  // gives one full chunk and an 8 MiB remainder ending at 41943039, 100 MiB three full chunks and
  // a 4 MiB remainder.
  const std::vector<Case> cases = {
      {1, {{0, 0, 0}}},
      {32 * kMiB, {{0, 0, 32 * kMiB - 1}}},
      {64 * kMiB, {{0, 0, 32 * kMiB - 1}, {1, 32 * kMiB, 64 * kMiB - 1}}},
      {40 * kMiB, {{0, 0, 33554431}, {1, 33554432, 41943039}}},
      {100 * kMiB,
       {{0, 0, 33554431}, {1, 33554432, 67108863}, {2, 67108864, 100663295},
        {3, 100663296, 104857599}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanChunks(c.size), c.chunks) << c.size;

  // Above 2 GiB and 4 GiB the offsets keep counting.
  const int64_t huge = (int64_t{5} << 30) + 7;
  // 5 GiB is exactly 160 chunks of 32 MiB, so the 7 extra bytes make a 161st; chunk 64 begins at
  // 64 × 32 MiB = 2 GiB and the last, index 160, at 5 GiB.
  std::vector<ChunkRecord> chunks = PlanChunks(huge);
  ASSERT_EQ(chunks.size(), 161u);
  EXPECT_EQ(chunks[64], (ChunkRecord{64, int64_t{2} << 30, (int64_t{2} << 30) + kChunkSize - 1}));
  EXPECT_EQ(chunks.back(), (ChunkRecord{160, int64_t{5} << 30, huge - 1}));
  int64_t total = 0;
  // Adding the inclusive lengths confirms the chunks together cover exactly the file size.
  for (const ChunkRecord& c : chunks) total += c.end - c.begin + 1;
  EXPECT_EQ(total, huge);
}

class ResumeRecordTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // The record lives beside this file under the same name plus ".cfg".
  std::string target = dir / "update/game/level.pak";
  const std::string md5 = "0123456789abcdef0123456789abcdef";
};

TEST_F(ResumeRecordTest, RecordIsTabIndentedJsonAndReadsBack) {
  const std::vector<ChunkRecord> records = {{0, 0, 33554431}, {1, 33554432, 41943039}};
  SaveResume(target, md5, records);
  // The expected text uses tab indentation, " : " separators, keys in alphabetical order at each
  // level and no trailing newline.
  EXPECT_EQ(dir.Read("update/game/level.pak.cfg"),
            "{\n\t\"infoList\" : \n\t[\n"
            "\t\t{\n\t\t\t\"begin\" : 0,\n\t\t\t\"end\" : 33554431,\n\t\t\t\"index\" : 0\n\t\t},\n"
            "\t\t{\n\t\t\t\"begin\" : 33554432,\n\t\t\t\"end\" : 41943039,\n\t\t\t\"index\" : 1\n\t\t}\n"
            "\t],\n\t\"md5\" : \"0123456789abcdef0123456789abcdef\"\n}");
  std::vector<ChunkRecord> read;
  // 41943040 is the file size; both ranges end inside it, so the record is accepted.
  EXPECT_TRUE(LoadResume(target, md5, 41943040, &read));
  EXPECT_EQ(read, records);
  EXPECT_TRUE(HasResumeFile(target, md5));
  // A record exists for a download only when its stored digest matches.
  EXPECT_FALSE(HasResumeFile(target, "ffffffffffffffffffffffffffffffff"));

  const int64_t big = (int64_t{3} << 30) + 5;
  // Offsets above 32 bits must survive the round trip through the text.
  SaveResume(target, md5, {{96, (int64_t{3} << 30) + 1, big - 1}});
  read.clear();
  EXPECT_TRUE(LoadResume(target, md5, big, &read));
  EXPECT_EQ(read, (std::vector<ChunkRecord>{{96, (int64_t{3} << 30) + 1, big - 1}}));
}

TEST_F(ResumeRecordTest, StaleRecordsDiscardThePartialFileAndOtherFilesAreLeftAlone) {
  struct Case {
    const char* name;
    std::string record;
    int64_t fileSize;
    bool partialKept;
  };
  const std::string done = R"({"md5": "0123456789abcdef0123456789abcdef",
      "infoList": [{"index": 0, "begin": 11, "end": 10}]})";
  // A file that cannot be read as a record counts as foreign, and both it and the partial file are
  // kept. A real record that is stale deletes both. The "nothing outstanding" record has begin 11
  // after end 10, an empty range, so no work is left.
  const std::vector<Case> cases = {
      // Not records: files of the game that happen to bear the name.
      {"not JSON", "{\"md5\": ", 100, true},
      {"other JSON", R"({"volume": 3})", 100, true},
      {"digest not a string", R"({"md5": 5, "infoList": []})", 100, true},
      {"no range list", R"({"md5": "0123456789abcdef0123456789abcdef"})", 100, true},
      // Records of an older partial download.
      {"another digest", R"({"md5": "ffffffffffffffffffffffffffffffff", "infoList": []})", 100,
       false},
      {"nothing outstanding", done, 100, false},
      {"range past the end of the file", R"({"md5": "0123456789abcdef0123456789abcdef",
          "infoList": [{"index": 0, "begin": 0, "end": 200}]})", 100, false},
      {"negative begin", R"({"md5": "0123456789abcdef0123456789abcdef",
          "infoList": [{"index": 0, "begin": -5, "end": 10}]})", 100, false},
      // Ranges of one download never share a byte; overlapping ones would be fetched
      // and counted twice.
      {"overlapping ranges", R"({"md5": "0123456789abcdef0123456789abcdef",
          "infoList": [{"index": 0, "begin": 0, "end": 60}, {"index": 1, "begin": 50, "end": 99}]})", 100, false},
      {"the same range twice", R"({"md5": "0123456789abcdef0123456789abcdef",
          "infoList": [{"index": 1, "begin": 70, "end": 99}, {"index": 1, "begin": 70, "end": 99}]})", 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten for each case because a previous stale case deleted them.
    dir.Write("update/game/level.pak", "partial");
    dir.Write("update/game/level.pak.cfg", c.record);
    std::vector<ChunkRecord> ranges;
    EXPECT_FALSE(LoadResume(target, md5, c.fileSize, &ranges));
    // On failure the output list is left empty.
    EXPECT_TRUE(ranges.empty());
    EXPECT_EQ(FileExists(target), c.partialKept);
    EXPECT_EQ(FileExists(ResumePath(target)), c.partialKept);
    // What is not a record is never deleted as one.
    EXPECT_EQ(IsForeignFileAtResumePath(target), c.partialKept);
    DeleteResume(target);
    // DeleteResume removes only real records, so a foreign file stays.
    EXPECT_EQ(FileExists(ResumePath(target)), c.partialKept);
  }
  std::vector<ChunkRecord> ranges;
  // The last case deleted the record and the partial file is now removed too, so neither a load
  // nor a record check finds anything.
  RemoveFile(target);
  EXPECT_FALSE(LoadResume(target, md5, 100, &ranges));
  EXPECT_FALSE(HasResumeFile(target, md5));
}

TEST_F(ResumeRecordTest, CompletedRangesAreSkippedAndDeleteRemovesTheRecord) {
  // The empty range 50..49 counts as finished and is skipped; the trailing comma inside the list
  // is accepted.
  dir.Write("update/game/level.pak.cfg", R"({"md5": "0123456789abcdef0123456789abcdef",
      "infoList": [{"index": 0, "begin": 50, "end": 49}, {"index": 1, "begin": 70, "end": 99},]})");
  std::vector<ChunkRecord> ranges;
  EXPECT_TRUE(LoadResume(target, md5, 100, &ranges));
  EXPECT_EQ(ranges, (std::vector<ChunkRecord>{{1, 70, 99}}));
  DeleteResume(target);
  EXPECT_FALSE(FileExists(ResumePath(target)));
}

}  // namespace
}  // namespace vht::net
