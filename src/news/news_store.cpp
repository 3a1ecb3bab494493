/*
 * Opens the data file for each kind of store and provides the byte sources they hand back.
 * DiskNewsStore opens its path read-only and wraps the descriptor in DiskByteSource. KeptNewsStore
 * keeps the first source it obtains and lends LentByteSource views of it, so every reader shares
 * one open file. MemoryNewsStore reads a view of its own string.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"
#include "news/news_file.h"

namespace qel {
namespace {

class DiskByteSource final : public ByteSource {
 public:
  explicit DiskByteSource(int fd) : fd_(fd) {}
  DiskByteSource(const DiskByteSource&) = delete;
  DiskByteSource& operator=(const DiskByteSource&) = delete;
  ~DiskByteSource() override { ::close(fd_); }

  ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    ssize_t n;
    do {
      // pread reads at the given offset without moving a file position shared by the loans; an
      // interrupted read is retried, and a short read goes back to the caller to ask again.
      n = ::pread(fd_, buffer, size, offset);
    } while (n < 0 && errno == EINTR);
    return n;
  }

 private:
  int fd_;
};

// The kept file, lent: closing the loan leaves the file open.
class LentByteSource final : public ByteSource {
 public:
  explicit LentByteSource(ByteSource& source) : source_(source) {}
  ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    return source_.ReadAt(offset, buffer, size);
  }

 private:
  ByteSource& source_;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}

  ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    // The unsigned cast makes a negative offset huge, so it reads as the end. With 10 bytes, an
    // offset of 8 and a size of 32, 2 bytes are copied.
    if (static_cast<std::uint64_t>(offset) >= bytes_.size()) return 0;
    const std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<ssize_t>(n);
  }

 private:
  std::string_view bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> DiskNewsStore::Open() {
  // Non-blocking so that a FIFO without a writer cannot stall the open; the
  // file is only ever read, so it is never created.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Failure(path_.string() + ": " + std::strerror(errno));
  // The source is made before the check, so the failure below closes the descriptor through its
  // destructor.
  auto source = std::make_unique<DiskByteSource>(fd);
  struct stat status {};
  // fstat checks the file that was actually opened, not the name again.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw Failure(path_.string() + ": not a regular file");
  }
  return source;
}

std::unique_ptr<ByteSource> KeptNewsStore::Open() {
  // A failing first open raises before kept_ is set, so a later Open tries again; the loans refer
  // to *kept_ and must not outlive this store.
  if (!kept_) kept_ = store_.Open();
  return std::make_unique<LentByteSource>(*kept_);
}

std::unique_ptr<ByteSource> MemoryNewsStore::Open() {
  return std::make_unique<MemoryByteSource>(bytes_);
}

}  // namespace qel
