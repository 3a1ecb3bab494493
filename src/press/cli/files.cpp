#include "press/cli/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <optional>
#include <random>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "press/cli/messages.h"
#include "press/cli/signal_cleanup.h"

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

// The file a name leads to once every symbolic link on the way is
// followed: replacing an issue through a link replaces the link's target
// and leaves the link in place. A link that leads nowhere names the file to
// create.
std::string FinalTarget(const std::string& path) {
  constexpr int MaxLinks = 40;  // as the kernel's own limit
  std::string target = path;
  for (int links = 0; links < MaxLinks; ++links) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
    std::string next(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
    if (n < 0) Fail(path, "cannot follow the link");
    next.resize(static_cast<std::size_t>(n));
    // A relative link is read from the folder that holds it.
    target = next.starts_with('/') ? next : (std::filesystem::path(target).parent_path() / next).string();
  }
  errno = ELOOP;
  Fail(path, "cannot follow the link");
}

std::string FolderOf(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  return folder.empty() ? "." : folder.string();
}

// Cp refuses a file the user may not write unless forced; root may write
// any file, so for root a file is read-only when no one has write
// permission.
bool ReadOnly(const std::string& file, const struct stat& status) {
  if (::geteuid() == 0) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0;
}

// What the new file takes from the one it replaces: its permission bits,
// and for root its owner and group.
struct Keep {
  mode_t mode;
  std::optional<std::pair<uid_t, gid_t>> owner;
};

class DescriptorSink final : public ContentSink {
 public:
  DescriptorSink(int fd, const std::string& path) : fd_(fd), path_(path) {}
  void Put(std::string_view bytes) override { WriteAll(fd_, bytes, path_); }

 private:
  int fd_;
  const std::string& path_;
};

void WriteTemporary(int fd, const ContentWriter& write, const Keep& keep, const std::string& path) {
  // The owner first: a change of owner clears the set-ID bits.
  if (keep.owner && ::fchown(fd, keep.owner->first, keep.owner->second) != 0) Fail(path, "cannot keep the owner");
  if (::fchmod(fd, keep.mode) != 0) Fail(path, "cannot keep the mode");
  DescriptorSink sink(fd, path);
  write(sink);
  if (::fsync(fd) != 0) Fail(path, "cannot write");
}

// A file with no name in `folder`, or -1 with errno set. Its descriptor is
// linked in through /proc, so it is of no use where /proc is not mounted.
int OpenUnnamed(const std::string& folder, mode_t mode) {
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// The kernel or the file system cannot make a file with no name.
bool UnnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A name beside `target` that no file has yet: FILE.XXXXXX.
std::string SpareName(const std::string& target) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
  std::string name = target + ".";
  for (int i = 0; i < 6; ++i) name += Letters[pick(random)];
  return name;
}

// The complete unnamed file takes `target`'s name. The signals wait
// meanwhile, so that no run ends between the link and the rename.
void PublishUnnamed(int fd, const std::string& target, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const SignalCleanup::Hold hold;
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) Fail(path, "cannot write");
  // A link cannot replace a file: link under a spare name, rename that over.
  constexpr int Tries = 100;
  for (int tries = 0; tries < Tries; ++tries) {
    const std::string spare = SpareName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, spare.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      Fail(path, "cannot create a file in " + FolderOf(target));
    }
    if (::rename(spare.c_str(), target.c_str()) == 0) return;
    const int error = errno;
    ::unlink(spare.c_str());
    errno = error;
    Fail(path, "cannot replace");
  }
  errno = EEXIST;
  Fail(path, "cannot create a file in " + FolderOf(target));
}

void ReplaceThroughNamed(const std::string& target, const ContentWriter& write, const Keep& keep,
                         const std::string& path, SignalCleanup& cleanup) {
  std::string temporary = target + ".XXXXXX";
  int fd = -1;
  {
    const SignalCleanup::Hold hold;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) cleanup.Remove(temporary);
  }
  Descriptor file(fd);
  if (file.get() < 0) Fail(path, "cannot create a file in " + FolderOf(target));
  try {
    WriteTemporary(file.get(), write, keep, path);
    if (file.Close() != 0) Fail(path, "cannot write");
    const SignalCleanup::Hold hold;
    if (::rename(temporary.c_str(), target.c_str()) != 0) Fail(path, "cannot replace");
    cleanup.Forget();
  } catch (...) {
    const SignalCleanup::Hold hold;
    ::unlink(temporary.c_str());
    cleanup.Forget();
    throw;
  }
}

constexpr std::size_t ReadPiece = 1 << 16;

// Gives `take` the whole of a file from its start.
void ReadFrom(int fd, const std::string& name, const std::function<void(std::string_view)>& take) {
  std::vector<char> buffer(ReadPiece);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(name, "cannot read");
    if (n == 0) return;
    at += n;
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

class OpenSource final : public SourceBytes {
 public:
  explicit OpenSource(const std::string& path)
      : path_(path), file_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
    if (file_.get() < 0) Fail(path, "cannot open");
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) Fail(path, "cannot read");
    if (!S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
  }
  void Read(const std::function<void(std::string_view)>& take) override { ReadFrom(file_.get(), path_, take); }

 private:
  std::string path_;
  Descriptor file_;
};

// A file with no name for the process's own use, or -1.
int OpenScratch(const std::string& folder, Staging staging) {
  if (staging == Staging::Unnamed) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !UnnamedUnsupported(errno)) return fd;
  }
  std::string name = folder + "/qel-press.XXXXXX";
  const SignalCleanup::Hold hold;
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A copy of what a stream gave, in a file with no name in TMPDIR (or a
// named one removed at once), never in memory: what comes from standard
// input costs what a file would.
class ScratchCopy {
 public:
  ScratchCopy(const std::string& label, Staging staging)
      : label_(label), folder_(ScratchFolder()), file_(OpenScratch(folder_, staging)) {
    if (file_.get() < 0) Fail(label_, "cannot keep a copy in " + folder_);
  }
  // Appends `piece`; past `largest` bytes in all, ToolError saying that
  // nothing after them was read and what they are too many for.
  void Keep(std::string_view piece, std::int64_t largest, std::string_view tooMuchFor) {
    if (size_ + static_cast<std::int64_t>(piece.size()) > largest) {
      throw ToolError(label_ + ": more than " + WithThousands(largest) + " bytes, more than " +
                      std::string(tooMuchFor) + "; nothing after that was read");
    }
    size_ += static_cast<std::int64_t>(piece.size());
    while (!piece.empty()) {
      const ssize_t n = ::write(file_.get(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(label_, "cannot keep a copy in " + folder_);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  int fd() const { return file_.get(); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  std::string folder_;
  Descriptor file_;
  std::int64_t size_ = 0;
};

// Each character of a data file comes from at most 4 bytes of UTF-8, and
// its CR LF from at most 2: a source of more bytes than this makes a data
// file larger than any can be.
constexpr std::int64_t LargestSource = 4 * LargestDataFile;

class KeptStream final : public SourceBytes {
 public:
  KeptStream(std::istream& in, const std::string& label, Staging staging) : in_(&in), copy_(label, staging) {}

  void Read(const std::function<void(std::string_view)>& take) override {
    if (in_ == nullptr) return ReadFrom(copy_.fd(), copy_.label(), take);
    std::vector<char> buffer(ReadPiece);
    for (;;) {
      in_->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in_->gcount());
      if (n == 0) break;
      const std::string_view piece(buffer.data(), n);
      copy_.Keep(piece, LargestSource, "a source of the largest data file can be");
      take(piece);
    }
    if (in_->bad()) throw ToolError(copy_.label() + ": cannot read");
    in_ = nullptr;
  }

 private:
  std::istream* in_;  // until it has been read
  ScratchCopy copy_;
};

// Reads a kept copy by position; the copy outlives every source opened on it.
class KeptCopySource final : public ByteSource {
 public:
  explicit KeptCopySource(int fd) : fd_(fd) {}
  ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_;
};

class KeptDataFile final : public NewsStore {
 public:
  KeptDataFile(std::istream& in, const std::string& label, Staging staging, std::int64_t largest)
      : copy_(label, staging) {
    std::vector<char> buffer(ReadPiece);
    std::int64_t line = 1;
    std::size_t run = 0;    // characters of the current line so far
    bool dropNext = false;  // the byte after a CR, the line end's LF, is in the next piece
    for (;;) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n == 0) break;
      const std::string_view piece(buffer.data(), n);
      std::size_t at = dropNext ? 1 : 0;
      while (at < n) {
        const std::size_t cr = piece.find('\r', at);
        run += (cr == std::string_view::npos ? n : cr) - at;
        if (run > MaxLineLength) {
          throw ToolError(label + ": line " + std::to_string(line) + " is longer than the " +
                          std::to_string(MaxLineLength) + " characters the reader holds; nothing after it was read");
        }
        if (cr == std::string_view::npos) break;
        ++line;
        run = 0;
        at = cr + 2;  // as the reader does, the byte after the CR is taken for its LF
      }
      dropNext = at == n + 1;
      copy_.Keep(piece, largest, "a data file can hold");
    }
    if (in.bad()) throw ToolError(label + ": cannot read");
  }
  std::unique_ptr<ByteSource> Open() override { return std::make_unique<KeptCopySource>(copy_.fd()); }

 private:
  ScratchCopy copy_;
};

}  // namespace

std::unique_ptr<NewsStore> DataFileStream(std::istream& in, const std::string& label, Staging staging,
                                          std::int64_t largest) {
  return std::make_unique<KeptDataFile>(in, label, staging, largest);
}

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

std::unique_ptr<SourceBytes> SourceFile(const std::string& path) {
  return std::make_unique<OpenSource>(path);
}

std::unique_ptr<SourceBytes> SourceStream(std::istream& in, const std::string& label, Staging staging) {
  return std::make_unique<KeptStream>(in, label, staging);
}

void ReplaceFile(const std::string& path, const ContentWriter& write, bool force, Staging staging) {
  const std::string target = FinalTarget(path);
  Keep keep{NewFileMode(), std::nullopt};
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    // Renaming over a device or a pipe (-o /dev/null, say) would put a
    // plain file in its place.
    if (!S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
    if (!force && ReadOnly(target, status)) {
      throw ToolError(path + ": the file is read-only; --force replaces it all the same");
    }
    keep.mode = status.st_mode & 07777;
    if (::geteuid() == 0) keep.owner = {status.st_uid, status.st_gid};
  }
  // The temporary file is ours alone to know of: every message names the
  // file the editor asked for, or its folder.
  SignalCleanup cleanup;
  if (staging == Staging::Unnamed) {
    Descriptor file(OpenUnnamed(FolderOf(target), keep.mode));
    if (file.get() >= 0) {
      WriteTemporary(file.get(), write, keep, path);
      PublishUnnamed(file.get(), target, path);
      if (file.Close() != 0) Fail(path, "cannot write");
      return;
    }
    if (!UnnamedUnsupported(errno)) Fail(path, "cannot create a file in " + FolderOf(target));
  }
  ReplaceThroughNamed(target, write, keep, path, cleanup);
}

void ReplaceFile(const std::string& path, std::string_view bytes, bool force) {
  ReplaceFile(path, [bytes](ContentSink& sink) { sink.Put(bytes); }, force);
}

}  // namespace qel
