#include "news/news_file.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/failure.h"

namespace qel {
namespace {

// Every byte of it is written and stays the reader's own: 32 kB reads a
// 10 MB article in 320 reads, a millisecond more, for 32 kB less than 64.
constexpr std::int64_t BufferSize = 32 * 1024;

}  // namespace

void NewsFile::Open() {
  source_ = store_.Open();
  bufferStart_ = 0;
  bufferLength_ = 0;
  next_ = 0;
}

void NewsFile::Position(std::int64_t p) {
  if (p < 1) throw Failure("position " + std::to_string(p) + " is below 1");
  next_ = p - 1;
}

std::uint8_t NewsFile::ReadByte() { return NextByte().value_or(0); }

void NewsFile::Close() {
  source_.reset();
  bufferLength_ = 0;
}

std::optional<std::uint8_t> NewsFile::NextByteAfterRefill() {
  Refill();
  if (bufferLength_ == 0) return std::nullopt;
  ++next_;
  return (*buffer_)[0];
}

// Fills the buffer from the current position. A source may hand back fewer
// bytes than asked before the end, so it is asked again until the buffer is
// full or it reports the end.
void NewsFile::Refill() {
  if (!source_) throw std::logic_error("the data file is read while closed");
  if (!buffer_ || buffer_.use_count() > 1) {
    buffer_ = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(BufferSize));
  }
  bufferStart_ = next_;
  bufferLength_ = 0;
  // Far positions are accepted, so keep offset + size within a file offset.
  const std::int64_t size = std::min(BufferSize, std::numeric_limits<std::int64_t>::max() - next_);
  while (bufferLength_ < size) {
    const auto asked = static_cast<std::size_t>(size - bufferLength_);
    const ssize_t n = source_->ReadAt(next_ + bufferLength_, buffer_->data() + bufferLength_, asked);
    // Keep the bytes before an unreadable one: the error belongs to the read
    // that reaches that byte, which the next refill will be.
    if (n < 0 && bufferLength_ > 0) break;
    if (n < 0 || static_cast<std::size_t>(n) > asked) throw Failure("read error in the data file");
    if (n == 0) break;
    bufferLength_ += n;
  }
}

std::string ReadLine(NewsFile& file) {
  std::string line;
  for (;;) {
    const std::optional<std::uint8_t> byte = file.NextByte();
    // Past the end every read yields 0, which is not CR, so such a line could
    // only grow by NULs until the length limit fails it: fail it now.
    if (!byte) throw Failure("a line has no CR before the end of the file");
    if (*byte == CarriageReturn) {
      file.NextByte();  // the byte after the CR belongs to the line end, whatever it is
      return line;
    }
    if (line.size() == MaxLineLength) throw Failure("a line is longer than 32767 characters");
    try {
      line.push_back(static_cast<char>(*byte));
    } catch (const std::bad_alloc&) {
      // Memory for text running out damages the reading like an over-long line.
      throw Failure("no memory left for a line");
    }
  }
}

}  // namespace qel
