#include "reader/run.h"

#include <cstdio>
#include <exception>
#include <string_view>

#include "console/terminal.h"
#include "reader/reader.h"

namespace qel {
namespace {

ColorMode ModeFor(const char* colorTerm) {
  const std::string_view value = colorTerm != nullptr ? colorTerm : "";
  return value == "truecolor" || value == "24bit" ? ColorMode::TrueColor : ColorMode::Ansi16;
}

int InternalError(Terminal& terminal, const char* what) {
  terminal.Restore();
  std::fprintf(stderr, "qel-reader: internal error: %s\n", what);
  return ExitInternalError;
}

}  // namespace

int RunReader(int inputFd, int outputFd, const char* colorTerm, const std::filesystem::path& dataFile) {
  if (!Terminal::IsInteractive(inputFd, outputFd)) {
    std::fputs("qel-reader: needs an interactive terminal\n", stderr);
    return ExitInternalError;
  }
  Terminal terminal(inputFd, outputFd);
  try {
    terminal.Start();
    Console console(terminal, ModeFor(colorTerm));
    DiskNewsStore store = DiskNewsStore::AtPath(dataFile);
    Reader reader(console, store);
    try {
      reader.ReaderMainLoop();
    } catch (const ProgramEnd& end) {
      try {
        console.Finish();
      } catch (...) {
        // The terminal may be gone; the status still stands.
      }
      terminal.Restore();
      return end.status;
    }
  } catch (const std::exception& e) {
    return InternalError(terminal, e.what());
  } catch (...) {
    return InternalError(terminal, "unknown exception");
  }
}

}  // namespace qel
