// The memory a checker spends on hashing: how many helper threads and read buffers a
// machine gets, and that borrowers share the buffers instead of making more.
#include <gtest/gtest.h>

#include <thread>

#include "net/file_checker.h"
#include "net/read_buffers.h"

namespace vht::net {
namespace {

TEST(ReadBuffersTest, ThreadsAndBuffersFollowTheCores) {
  struct Case {
    unsigned cores;
    size_t threads;
    size_t buffers;
  };
  const Case cases[] = {{1, 2, 1}, {2, 4, 2}, {3, 6, 3}, {4, 8, 4}, {6, 8, 6}, {64, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cores);
    EXPECT_EQ(CheckThreadsFor(c.cores), c.threads);
    EXPECT_EQ(ReadBuffersFor(c.cores), c.buffers);
  }
}

TEST(ReadBuffersTest, ABorrowerWaitsForAReturnedBufferInsteadOfMakingOne) {
  ReadBuffers buffers(2, 4096);
  auto first = std::make_unique<ReadBuffers::Lease>(buffers.Borrow());
  ReadBuffers::Lease second = buffers.Borrow();
  EXPECT_EQ(buffers.made(), 2u);
  EXPECT_EQ(first->piece().size(), 4096u);
  EXPECT_NE(first->piece().data(), second.piece().data());
  const char* firstData = first->piece().data();
  const char* third = nullptr;
  std::thread borrower([&] {
    ReadBuffers::Lease lease = buffers.Borrow();
    third = lease.piece().data();
  });
  first.reset();
  borrower.join();
  EXPECT_EQ(third, firstData);
  EXPECT_EQ(buffers.made(), 2u);
}

}  // namespace
}  // namespace vht::net
