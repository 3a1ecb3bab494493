// Memory for text running out while a line is read is the program's failure,
// not a crash or an internal error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "base/failure.h"
#include "news/news_file.h"

namespace {
// Large allocations fail while this is set, as when a growing line meets
// the end of memory and small ones still succeed.
bool failLargeAllocations = false;
constexpr std::size_t Large = 1024;
}  // namespace

// Every allocation of this test program goes through here, which is why
// it is a program of its own.
void* operator new(std::size_t size) {
  if (failLargeAllocations && size >= Large) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qel {
namespace {

TEST(ReadLineMemory, RunningOutOfMemoryForALineRaisesTheFailure) {
  MemoryNewsStore store("short\r\n" + std::string(2 * Large, 'x') + "\r\n");
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(ReadLine(file), "short");  // the buffer is in place now
  failLargeAllocations = true;
  bool failed = false;
  try {
    ReadLine(file);
  } catch (const Failure&) {
    failed = true;
  }
  failLargeAllocations = false;
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace qel
