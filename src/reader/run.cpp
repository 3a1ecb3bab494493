#include "reader/run.h"

#include <cstdio>
#include <exception>

#include "console/terminal.h"
#include "reader/reader.h"

namespace qel {
namespace {

int InternalError(Terminal& terminal, const char* what) {
  terminal.RestoreBelowScreen();
  std::fprintf(stderr, "qel-reader: internal error: %s\n", what);
  return ExitInternalError;
}

}  // namespace

int RunReader(int inputFd, int outputFd, const TerminalNames& names, const std::filesystem::path& dataFile) {
  if (!Terminal::IsInteractive(inputFd, outputFd)) {
    std::fputs("qel-reader: needs an interactive terminal\n", stderr);
    return ExitInternalError;
  }
  Terminal terminal(inputFd, outputFd);
  try {
    terminal.Start();
    Console console(terminal, terminal.Traits(names));
    DiskNewsStore disk = DiskNewsStore::AtPath(dataFile);
    // The issue the reader opened is the one it reads to the end: an issue
    // replaced under its name while a member reads must not mix the new
    // file's bytes into the old index.
    KeptNewsStore store(disk);
    const ProgramEnd end = RunOnConsole(console, store);
    try {
      console.Finish(end);
    } catch (...) {
      // The terminal may be gone; the status still stands.
    }
    terminal.Restore();
    return end.status;
  } catch (const std::exception& e) {
    return InternalError(terminal, e.what());
  } catch (...) {
    return InternalError(terminal, "unknown exception");
  }
}

}  // namespace qel
