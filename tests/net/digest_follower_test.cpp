// Digests computed while a file is written: the helper only ever reads what was declared
// final, and its result equals the digest of the finished file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "base/md5.h"
#include "net/digest_follower.h"
#include "support/temp_dir.h"

namespace vht::net {
namespace {

// Pieces much smaller than the files, so that a follow takes many reads.
constexpr size_t kPieceBytes = 64 << 10;

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) >> 3);
  return s;
}

TEST(DigestFollowerTest, DigestOfAFileWrittenInPiecesOutOfOrder) {
  test::TempDir dir;
  const std::string path = dir / "f.bin";
  const std::string content = Pattern(5 << 20);
  ReadBuffers buffers(1, kPieceBytes);
  DigestFollower follower(buffers);
  follower.Follow(path);
  EXPECT_TRUE(follower.IsFollowing(path));
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The second half arrives first; until then only the first 1 MiB is final.
  const size_t half = content.size() / 2;
  ASSERT_EQ(::pwrite(fd, content.data() + half, content.size() - half, half),
            static_cast<ssize_t>(content.size() - half));
  ASSERT_EQ(::pwrite(fd, content.data(), 1 << 20, 0), 1 << 20);
  follower.Advance(path, 1 << 20);
  ASSERT_EQ(::pwrite(fd, content.data() + (1 << 20), half - (1 << 20), 1 << 20),
            static_cast<ssize_t>(half - (1 << 20)));
  ::close(fd);
  EXPECT_EQ(follower.Finish(path, static_cast<int64_t>(content.size())), Md5OfBuffer(content));
  EXPECT_FALSE(follower.IsFollowing(path));
}

TEST(DigestFollowerTest, UnknownShortOrForgottenFilesGiveNoDigest) {
  test::TempDir dir;
  ReadBuffers buffers(1, kPieceBytes);
  DigestFollower follower(buffers);
  EXPECT_EQ(follower.Finish(dir / "never.bin", 10), "");
  dir.Write("short.bin", "abc");
  follower.Follow(dir / "short.bin");
  EXPECT_EQ(follower.Finish(dir / "short.bin", 10), "");
  follower.Follow(dir / "short.bin");
  follower.Forget(dir / "short.bin");
  EXPECT_EQ(follower.Finish(dir / "short.bin", 3), "");
  follower.Follow(dir / "short.bin");
  follower.ForgetAll();
  EXPECT_FALSE(follower.IsFollowing(dir / "short.bin"));
  follower.Follow(dir / "short.bin");
  EXPECT_EQ(follower.Finish(dir / "short.bin", 3), Md5OfBuffer("abc"));
}

}  // namespace
}  // namespace vht::net
