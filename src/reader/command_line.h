#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace qel {

// Wrong usage: an unknown option or more than one ISSUE.
inline constexpr int ExitUsage = 2;

// What the command line asks of the reader.
struct ReaderCommand {
  enum class Action { Read, Help, Version, Usage };
  Action action = Action::Read;
  std::optional<std::string> issue;  // ISSUE as given; none means NEWS0001.QEL here
  std::string problem;               // for Usage: what is wrong, one line
};

// The arguments after the program's name, read by getopt_long: -h/--help,
// -V/--version, at most one ISSUE, "--" ending the options. An unknown
// option is wrong usage wherever it stands; of --help and --version the
// first wins, and neither takes an ISSUE.
ReaderCommand ParseReaderCommand(const std::vector<std::string>& args);

extern const std::string_view ReaderHelp;

// What the program needs from its surroundings, read once in main().
struct ReaderEnvironment {
  int inputFd;
  int outputFd;
  TerminalNames names;  // TERM, COLORTERM, STY, TMUX
};

// The whole program from its arguments: help, version and every refusal
// are answered before the terminal is touched, and need none; otherwise
// the reader runs on the terminal. Returns the exit status.
int ReaderMain(const std::vector<std::string>& args, const ReaderEnvironment& env, std::FILE* out, std::FILE* err);

}  // namespace qel
