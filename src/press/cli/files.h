#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "news/news_file.h"
#include "press/cli/errors.h"
#include "press/issue/source.h"

namespace qel {

// Which file a name or a descriptor leads to, links followed: two names
// with the same identity are one file.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdentityOf(const std::string& path);  // nothing when it is not there
std::optional<FileId> IdentityOf(int fd);

// A regular file as a source, through one descriptor opened now, so that
// every reading reads the same file. Raises ToolError.
std::unique_ptr<SourceBytes> SourceFile(const std::string& path);

// Where the new content waits until it takes the file's name.
enum class Staging {
  // A file with no name (O_TMPFILE), linked in once complete, so that a
  // run killed even by SIGKILL leaves nothing; where the file system
  // cannot make one, as Named.
  Unnamed,
  // FILE.XXXXXX beside the file, renamed over it once complete.
  Named,
};

// A stream as a source: read once, as the first reading asks, and kept for
// the readings after in a file with no name in TMPDIR (or /tmp), never in
// memory; where TMPDIR can hold no file, ToolError. More than 4 times
// LargestDataFile bytes, more than any data file's source, is refused.
// `label` names the stream in messages. Staging::Named goes straight to the route of a file system
// that cannot make a file with no name: a named file, unlinked at once.
// Raises ToolError.
std::unique_ptr<SourceBytes> SourceStream(std::istream& in, const std::string& label,
                                          Staging staging = Staging::Unnamed);

// The most a data file read from standard input may hold: a byte position
// in a signed 32-bit number, as a reader that follows the file format alone
// may count, reaches no further. No issue comes near it (the largest the
// tests page through is 100 MB); it keeps an endless stream from filling
// the disk.
inline constexpr std::int64_t LargestDataFile = 0x7fffffff;

// A data file read from a stream once, kept in a file with no name in
// TMPDIR (or /tmp; a named file removed at once where the file system
// cannot make one), never in memory, and read from there as a file is.
// The copy stops with ToolError, naming `label`, at a line that runs past
// the 32767 characters the reader holds (nothing after it is read) or past
// `largest` bytes.
std::unique_ptr<NewsStore> DataFileStream(std::istream& in, const std::string& label,
                                          Staging staging = Staging::Unnamed, std::int64_t largest = LargestDataFile);

// Takes the new content of a file in pieces.
class ContentSink {
 public:
  virtual ~ContentSink() = default;
  virtual void Put(std::string_view bytes) = 0;
};
using ContentWriter = std::function<void(ContentSink&)>;

// Writes what `write` puts to a temporary file beside `path` and renames
// it into place, so that `path` holds either its old content or all of the
// new, never a part. A file replaced keeps its permission bits (and, for
// root, its owner and group); a symbolic link is followed and stays a
// link. A read-only file is refused unless `force`. Raises ToolError
// naming `path` or its folder, leaving no temporary file behind; a `path`
// that is there but not a regular file is left alone. SIGINT, SIGTERM or
// SIGHUP meanwhile removes the temporary file and ends the process by that
// signal.
void ReplaceFile(const std::string& path, const ContentWriter& write, bool force, Staging staging = Staging::Unnamed);
void ReplaceFile(const std::string& path, std::string_view bytes, bool force);

}  // namespace qel
