#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "press/errors.h"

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

// The whole of a regular file. Raises ToolError.
std::string ReadWholeFile(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it into
// place, so that `path` holds either its old content or all of the new,
// never a part. A file replaced keeps its permission bits (and, for root,
// its owner and group); a symbolic link is followed and stays a link. A
// read-only file is refused unless `force`. Raises ToolError naming `path`
// or its folder, leaving no temporary file behind; a `path` that is there
// but not a regular file is left alone.
void ReplaceFile(const std::string& path, std::string_view bytes, bool force);

}  // namespace qel
