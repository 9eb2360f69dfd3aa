// File helpers, the lenient JSON reader and MD5 against published vectors and md5sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

TEST(Md5Test, MatchesTheRfc1321Vectors) {
  struct Case { const char* input; const char* digest; };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5OfBuffer(c.input), c.digest) << c.input;
}

std::string Md5sumOf(const std::string& path) {
  std::string command = "md5sum '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[256] = {};
  if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr) return {};
  ::pclose(pipe);
  return std::string(line, 32);
}

TEST(Md5Test, FileDigestEqualsMd5sumAcrossChunkBoundaries) {
  test::TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{3} << 20) + 17}) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string path = dir.Write("f" + std::to_string(size), data);
    std::string hex;
    int64_t length = -1;
    ASSERT_TRUE(Md5OfFile(path, &hex, &length));
    EXPECT_EQ(hex, Md5sumOf(path)) << size;
    EXPECT_EQ(length, static_cast<int64_t>(size));
  }
  std::string hex;
  EXPECT_FALSE(Md5OfFile(dir / "missing", &hex, nullptr));
}

TEST(JsonTest, ReaderAcceptsTrailingCommasAndReportsErrors) {
  Json::Value v;
  ASSERT_TRUE(ParseJson(R"({"a": [1, 2,], "b": {"c": true,},})", &v));
  EXPECT_EQ(v["a"].size(), 2u);
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\": ", &v, &error));
  EXPECT_FALSE(error.empty());
}

// Nesting deeper than the JSON library's limit (1000 levels) makes it throw; a gate
// answer or a local file of a thousand brackets is an error text, not the end of the
// process.
TEST(JsonTest, NestingBeyondTheReadersLimitIsAnError) {
  Json::Value v(7);
  std::string error;
  for (const std::string& text : {std::string(1100, '['), "{\"a\":" + std::string(1100, '[')}) {
    EXPECT_FALSE(ParseJson(text, &v, &error));
    EXPECT_NE(error.find("stackLimit"), std::string::npos) << error;
    EXPECT_EQ(v, Json::Value(7));
  }
  ASSERT_TRUE(ParseJson(std::string(500, '[') + std::string(500, ']'), &v));
}

TEST(JsonTest, WriterIndentsWithOneTab) {
  Json::Value v;
  v["list"]["x"]["md5"] = "abc";
  EXPECT_EQ(WriteJson(v), "{\n\t\"list\" : \n\t{\n\t\t\"x\" : \n\t\t{\n\t\t\t\"md5\" : \"abc\"\n\t\t}\n\t}\n}");
}

TEST(JsonTest, TypedGettersIgnoreWrongTypesKeyByKey) {
  Json::Value v;
  ASSERT_TRUE(ParseJson(R"({"n": "12", "m": 7, "b": 1, "s": "x", "big": 5000000000})", &v));
  int32_t n = 4096, m = 0;
  bool b = false;
  std::string s;
  int64_t big = 0;
  EXPECT_FALSE(TakeInt(v, "n", &n));
  EXPECT_EQ(n, 4096);
  EXPECT_TRUE(TakeInt(v, "m", &m));
  EXPECT_EQ(m, 7);
  EXPECT_FALSE(TakeBool(v, "b", &b));
  EXPECT_TRUE(TakeString(v, "s", &s));
  EXPECT_FALSE(TakeInt(v, "big", &m));
  EXPECT_TRUE(TakeInt64(v, "big", &big));
  EXPECT_EQ(big, 5000000000);
  EXPECT_FALSE(TakeString(Json::Value("not an object"), "s", &s));
}

TEST(FileUtilTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  test::TempDir dir;
  std::string path = dir / "settings.json";
  ASSERT_TRUE(WriteFileAtomic(path, "old content that is longer"));
  ASSERT_TRUE(WriteFileAtomic(path, "new"));
  EXPECT_EQ(dir.Read("settings.json"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_FALSE(WriteFileAtomic(dir / "missing/folder/x", "y"));
}

TEST(FileUtilTest, CopyOverKeepsExecutableBitAndMoveOverwrites) {
  test::TempDir dir;
  std::string tool = dir.Write("tool", "#!/bin/sh\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  dir.Write("target", "old");
  ASSERT_TRUE(CopyFileOver(tool, dir / "target"));
  EXPECT_EQ(dir.Read("target"), "#!/bin/sh\n");
  auto perms = std::filesystem::status(dir / "target").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  ASSERT_TRUE(MoveFileOver(dir / "target", dir / "moved"));
  EXPECT_FALSE(FileExists(dir / "target"));
  EXPECT_FALSE(CopyFileOver(dir / "missing", dir / "x"));
}

TEST(FileUtilTest, RecursiveListingPutsFilesBeforeSubfoldersAndSkipsNames) {
  test::TempDir dir;
  dir.Write("root/a.txt", "");
  dir.Write("root/sub/b.txt", "");
  dir.Write("root/sub/deeper/c.txt", "");
  dir.Write("root/save/skipped.txt", "");
  dir.Write("root/z.txt", "");
  auto files = ListFilesRecursive(dir / "root", {"save"});
  ASSERT_EQ(files.size(), 4u);
  std::set<std::string> top(files.begin(), files.begin() + 2);
  EXPECT_EQ(top, (std::set<std::string>{dir / "root/a.txt", dir / "root/z.txt"}));
  EXPECT_EQ(files[2], dir / "root/sub/b.txt");
  EXPECT_EQ(files[3], dir / "root/sub/deeper/c.txt");
  EXPECT_TRUE(ListFilesRecursive(dir / "none").empty());
}

TEST(FileUtilTest, JoinPathUsesExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("a", "b"), "a/b");
  EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

}  // namespace
}  // namespace vht

namespace vht {
namespace {

TEST(FileUtilTest, ListingFollowsFileLinksButNeverFolderLinks) {
  test::TempDir dir;
  dir.Write("root/a.txt", "a");
  std::filesystem::create_directory_symlink(dir / "root", dir / "root/loop");
  std::filesystem::create_symlink(dir / "root/a.txt", dir / "root/link.txt");
  std::filesystem::create_symlink(dir / "root/missing", dir / "root/dangling");
  auto files = ListFilesRecursive(dir / "root");
  std::set<std::string> found(files.begin(), files.end());
  EXPECT_EQ(found, (std::set<std::string>{dir / "root/a.txt", dir / "root/link.txt"}));
}

}  // namespace
}  // namespace vht
