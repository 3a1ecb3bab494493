#pragma once

#include <filesystem>
#include <string>

namespace qel {

// Where an issue named on the command line keeps its data file: ISSUE
// itself, under any name, or NEWS0001.QEL in the directory ISSUE. It is
// looked up before the terminal is taken, so that a wrong name is refused
// with a message instead of the error screen; the reader then opens the
// file again by this path through its own byte access.
struct IssueLookup {
  enum class Refusal {
    None,            // `path` is the data file, a regular file that opens for reading
    System,          // the system refused `path` with `error` (an errno value)
    NotRegularFile,  // `path` is a FIFO, a device, a socket, or a directory where a file was wanted
    NoNewsFile,      // the directory `path` holds no NEWS0001.QEL
  };
  Refusal refusal = Refusal::None;
  std::filesystem::path path;
  int error = 0;
};

IssueLookup LookUpIssue(const std::filesystem::path& issue);

// Why the reader refuses the lookup's path, as its one line says it after
// "qel-reader: " ("x.qel: No such file or directory"); "" for None.
std::string RefusalText(const IssueLookup& lookup);
// The same without the path ("No such file or directory", "no NEWS0001.QEL
// in it"), for a message that names the path already.
std::string RefusalReason(const IssueLookup& lookup);

}  // namespace qel
