#include "press/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ToolError(path + ": " + what + ": " + std::strerror(errno));
}

// Closes the descriptor on every road out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that an error of the close itself is seen.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "cannot write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The mode a new file gets from the user's umask, as a plain open would
// give it; mkstemp's own 0600 would hide the issue from other readers.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void WriteTemporary(int fd, std::string_view bytes, const std::string& temporary) {
  if (::fchmod(fd, NewFileMode()) != 0) Fail(temporary, "cannot set the mode");
  WriteAll(fd, bytes, temporary);
  if (::fsync(fd) != 0) Fail(temporary, "cannot write");
}

}  // namespace

std::optional<FileId> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
}

std::optional<FileId> IdentityOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return FileId{status.st_dev, status.st_ino};
}

std::string ReadWholeFile(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) Fail(path, "cannot open");
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) Fail(path, "cannot read");
  if (!S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "cannot read");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  // Renaming over a device or a pipe (-o /dev/null, say) would put a plain
  // file in its place.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw ToolError(path + ": not a regular file");
  }
  std::string temporary = path + ".XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) Fail(temporary, "cannot create");
  try {
    WriteTemporary(file.get(), bytes, temporary);
    if (file.Close() != 0) Fail(temporary, "cannot write");
    if (::rename(temporary.c_str(), path.c_str()) != 0) Fail(path, "cannot replace");
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace qel
