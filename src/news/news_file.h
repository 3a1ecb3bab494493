#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace qel {

inline constexpr const char* NewsFileName = "NEWS0001.QEL";
// The longest line ReadLine returns; one more character raises the failure.
inline constexpr std::size_t MaxLineLength = 32767;

// Where the data file's bytes come from: the real file, or (in tests and
// fuzzing) bytes in memory. Read returns the bytes read (0 at the end) or
// -1 for a read error.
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

// The data file in the current directory.
class DiskNewsStore final : public NewsStore {
 public:
  std::unique_ptr<ByteSource> Open() override;
};

// Bytes in memory, for tests and fuzzing.
class MemoryNewsStore final : public NewsStore {
 public:
  explicit MemoryNewsStore(std::string bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<ByteSource> Open() override;

 private:
  std::string bytes_;
};

// Byte access to the data file, read through a buffer.
class NewsFile {
 public:
  explicit NewsFile(NewsStore& store) : store_(store) {}

  void Open();                      // the next byte read is byte 1
  void Position(std::int64_t p);    // byte p, counted from 1; p < 1 fails
  std::uint8_t ReadByte();          // 0 at or past the end; the position stays
  void Close();                     // closing a closed file does nothing
  bool IsOpen() const { return source_ != nullptr; }

 private:
  NewsStore& store_;
  std::unique_ptr<ByteSource> source_;
  // Buffer state is the implementation's own; see news_file.cpp.
};

// The next line, without its CR; the byte after the CR is consumed and
// dropped. Raises qel::Failure when the line grows past MaxLineLength
// (which is how a line with no CR before the end of the file ends).
std::string ReadLine(NewsFile& file);

}  // namespace qel
