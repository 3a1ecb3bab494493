#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qel {

inline constexpr const char* NewsFileName = "NEWS0001.QEL";
// The longest line ReadLine returns; one more character raises the failure.
inline constexpr std::size_t MaxLineLength = 32767;
// The line that ends an article.
inline constexpr std::string_view EndMarker = "###";
// The byte that ends a line; the byte after it belongs to the line end.
inline constexpr std::uint8_t CarriageReturn = 13;

// Where the data file's bytes come from: the real file, or (in tests and
// fuzzing) bytes in memory. Read returns the bytes read (0 at the end) or
// -1 for a read error. It may return fewer bytes than asked before the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) = 0;
};

// Opens the data file. The real one opens NEWS0001.QEL in the current
// directory read-only and never creates it; it refuses anything but a
// regular file. Every refusal raises qel::Failure.
class NewsStore {
 public:
  virtual ~NewsStore() = default;
  virtual std::unique_ptr<ByteSource> Open() = 0;
};

// The data file in the current directory, or in `directory` when one is
// given (tests and benchmarks use a directory of their own instead of
// changing the process's working directory).
class DiskNewsStore final : public NewsStore {
 public:
  explicit DiskNewsStore(const std::filesystem::path& directory = {})
      : path_(directory / NewsFileName) {}
  // The data file at `file`, under any name: an issue named on the reader's
  // command line, or one the editor's tool reads before it is given the
  // reader's file name.
  static DiskNewsStore AtPath(std::filesystem::path file) {
    DiskNewsStore store;
    store.path_ = std::move(file);
    return store;
  }
  std::unique_ptr<ByteSource> Open() override;

 private:
  std::filesystem::path path_;
};

// Bytes in memory, for tests and fuzzing. The store must outlive the
// sources it opens.
class MemoryNewsStore final : public NewsStore {
 public:
  explicit MemoryNewsStore(std::string bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<ByteSource> Open() override;

 private:
  std::string bytes_;
};

// The data file opened once and kept for the life of this store: the
// first Open opens it through `store`, and every Open hands out that same
// open file again. A reader reads the issue it opened until it ends,
// whatever becomes of the name meanwhile (a symlink swapped, a file renamed
// over it); a file changed in place is still read as it is now. A first
// Open that fails raises the failure and keeps nothing.
class KeptNewsStore final : public NewsStore {
 public:
  explicit KeptNewsStore(NewsStore& store) : store_(store) {}
  std::unique_ptr<ByteSource> Open() override;

 private:
  NewsStore& store_;
  std::unique_ptr<ByteSource> kept_;
};

// Byte access to the data file, read through a buffer so that reading it a
// byte at a time does not cost a system call per byte.
class NewsFile {
 public:
  explicit NewsFile(NewsStore& store) : store_(store) {}
  // The same file at the same place, for a copy of the program that reads
  // it: the two share the open file and what was read of it, and each then
  // reads on from its own place.
  NewsFile(const NewsFile& other) = default;
  NewsFile& operator=(const NewsFile&) = delete;

  void Open();                      // the next byte read is byte 1
  void Position(std::int64_t p);    // byte p, counted from 1; p < 1 fails
  std::uint8_t ReadByte();          // 0 at or past the end; the position stays
  void Close();                     // closing a closed file does nothing
  bool IsOpen() const { return source_ != nullptr; }
  // The number of the byte the next read yields, counted from 1.
  std::int64_t NextPosition() const { return next_ + 1; }

  // The byte at the current position, moving on by one; nothing at or past
  // the end, where the position stays. Tells a NUL byte from the end.
  std::optional<std::uint8_t> NextByte() {
    const std::int64_t at = next_ - bufferStart_;
    if (at < 0 || at >= bufferLength_) return NextByteAfterRefill();
    ++next_;
    return (*buffer_)[static_cast<std::size_t>(at)];
  }

 private:
  std::optional<std::uint8_t> NextByteAfterRefill();
  void Refill();

  NewsStore& store_;
  std::shared_ptr<ByteSource> source_;
  // Shared with copies until a refill, which takes a buffer of its own.
  std::shared_ptr<std::vector<unsigned char>> buffer_;
  std::int64_t bufferStart_ = 0;   // file offset of buffer_[0]
  std::int64_t bufferLength_ = 0;  // bytes of buffer_ that hold file data
  std::int64_t next_ = 0;          // file offset of the next byte to read
};

// The next line, without its CR; the byte after the CR is consumed and
// dropped. Raises qel::Failure when the line grows past MaxLineLength
// (which is how a line with no CR before the end of the file ends).
std::string ReadLine(NewsFile& file);

}  // namespace qel
