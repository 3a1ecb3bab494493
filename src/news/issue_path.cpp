/*
 * Resolves an issue named on the command line to its data file. LookUpIssue stats the name and
 * hands a non-directory to Readable; for a directory, it looks for NewsFileName inside. Each
 * outcome is an IssueLookup, which RefusalText and RefusalReason turn into messages.
 */
#include "news/issue_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/shown_name.h"
#include "news/news_file.h"

namespace qel {
namespace {

using Refusal = IssueLookup::Refusal;

// `file` is known to exist with `status`. Only a regular file is opened:
// opening a device can have effects of its own, and a FIFO could block.
IssueLookup Readable(const std::filesystem::path& file, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return {Refusal::NotRegularFile, file};
  // The descriptor is opened only to test that reading is allowed, then closed at once.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // errno is taken here, before close could change it.
  if (fd < 0) return {Refusal::System, file, errno};
  ::close(fd);
  return {Refusal::None, file};
}

}  // namespace

IssueLookup LookUpIssue(const std::filesystem::path& issue) {
  struct stat status {};
  // stat follows symbolic links, so a link to a directory is looked into like the directory.
  if (::stat(issue.c_str(), &status) != 0) return {Refusal::System, issue, errno};
  if (!S_ISDIR(status.st_mode)) return Readable(issue, status);
  const std::filesystem::path file = issue / NewsFileName;
  if (::stat(file.c_str(), &status) == 0) return Readable(file, status);
  // Only a missing file means NoNewsFile; any other error, such as a refused permission, is
  // reported against the file's own path.
  if (errno == ENOENT) return {Refusal::NoNewsFile, issue};
  return {Refusal::System, file, errno};
}

std::string RefusalReason(const IssueLookup& lookup) {
  switch (lookup.refusal) {
    case Refusal::System: return std::strerror(lookup.error);
    case Refusal::NotRegularFile: return "not a regular file";
    case Refusal::NoNewsFile: return std::string("no ") + NewsFileName + " in it";
    case Refusal::None: break;
  }
  // None has no reason, so it gives "".
  return {};
}

std::string RefusalText(const IssueLookup& lookup) {
  const std::string path = ShownName(lookup.path.native());
  switch (lookup.refusal) {
    case Refusal::None: return {};
    case Refusal::NoNewsFile: return std::string("no ") + NewsFileName + " in " + path;
    // System and NotRegularFile share the form "path: reason".
    default: return path + ": " + RefusalReason(lookup);
  }
}

}  // namespace qel
