#include "reader/command_line.h"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/shown_name.h"
#include "news/issue_path.h"
#include "news/news_file.h"
#include "reader/reader.h"
#include "reader/run.h"
#include "version.h"

namespace qel {
namespace {

constexpr std::array<option, 3> LongOptions{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

ReaderCommand Command(ReaderCommand::Action action, std::optional<std::string> issue = {}, std::string problem = {}) {
  return {action, std::move(issue), std::move(problem)};
}

ReaderCommand Usage(std::string problem) { return Command(ReaderCommand::Action::Usage, {}, std::move(problem)); }

// getopt_long has found a word it cannot take (it prints nothing: opterr
// is 0). `word` is the argument it was reading.
ReaderCommand UnknownOption(const char* word) {
  if (optopt != 0 && optopt != 'h' && optopt != 'V') {
    return Usage("unknown option '-" + ShownName(std::string(1, static_cast<char>(optopt))) + "'");
  }
  const std::string_view text = word;
  const std::string_view name = text.substr(0, text.find('='));
  // A long option that exists was given a value (--help=x): optopt is its letter.
  for (const option& o : LongOptions) {
    if (o.name != nullptr && o.val == optopt) return Usage("option '--" + std::string(o.name) + "' takes no value");
  }
  return Usage("unknown option '" + ShownName(name) + "'");
}

bool IsDumb(const char* term) { return term != nullptr && std::string_view(term) == "dumb"; }

}  // namespace

ReaderCommand ParseReaderCommand(const std::vector<std::string>& args) {
  std::vector<std::string> words{"qel-reader"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  opterr = 0;  // the messages are ours, with names escaped
  optind = 0;  // 0, not 1: glibc starts a fresh scan, forgetting the last one
  // Every option is read before any is acted on, so that a wrong one is
  // wrong usage wherever it stands; of --help and --version the first wins.
  std::optional<ReaderCommand::Action> asked;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), "hV", LongOptions.data(), nullptr);
    if (c == -1) break;
    if (c != 'h' && c != 'V') return UnknownOption(argv[static_cast<std::size_t>(optind - 1)]);
    if (!asked) asked = c == 'h' ? ReaderCommand::Action::Help : ReaderCommand::Action::Version;
  }
  // getopt_long has moved the operands to the end, in their order.
  const std::size_t first = static_cast<std::size_t>(optind);
  const std::size_t operands = words.size() - first;
  if (asked) {
    if (operands == 0) return Command(*asked);
    const char* option = *asked == ReaderCommand::Action::Help ? "--help" : "--version";
    return Usage("extra operand '" + ShownName(argv[first]) + "': " + option + " takes no ISSUE");
  }
  if (operands > 1) return Usage("extra operand '" + ShownName(argv[first + 1]) + "': one ISSUE at a time");
  if (operands == 1) return Command(ReaderCommand::Action::Read, argv[first]);
  return {};
}

const std::string_view ReaderHelp = R"(Usage: qel-reader [ISSUE]
Shows an issue of the Q.E.L. newsletter full-screen in the terminal.
ISSUE is the issue's data file, under any name, or a directory that holds
NEWS0001.QEL. Without it the reader reads NEWS0001.QEL in the current
directory.

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit
  --             end of the options: the next word is ISSUE

Keys in the menu:
  Up, Left, 8, 4       the title above (from the first, the last)
  Down, Right, 2, 6    the title below (from the last, the first)
  Home, 7 / End, 1     the first / the last title
  Enter                read the highlighted article
  Esc                  quit
Keys in an article:
  any key              the next page; at "File Finished -- Hit Any Key",
                       back to the menu
  Esc at a page break  end the article

Exit status:
  0      ended with Esc in the menu
  1      ISSUE cannot be read, the reader showed "Data File Not Found or
         Damaged", or the help or version could not be written
  2      wrong usage, no interactive terminal, TERM=dumb, or an internal error
  128+N  ended by signal N from outside

The terminal must be at least 80x25 and show UTF-8.
More in the manual: man qel-reader
)";

// Through stdio, not iostreams: the reader's run needs no stream, and
// starting one would cost its locale's memory in every reader.
int ReaderMain(const std::vector<std::string>& args, const ReaderEnvironment& env, std::FILE* out, std::FILE* err) {
  // Whether all of it was written.
  const auto print = [](std::FILE* to, const std::string& text) {
    const bool whole = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    return std::fflush(to) == 0 && whole;
  };
  // Help or the version lost on the way (a full disk, a closed pipe) is a
  // failure, not success.
  const auto answer = [&](const std::string& text) {
    if (print(out, text)) return ExitQuit;
    print(err, "qel-reader: cannot write the output\n");
    return ExitDamaged;
  };
  const ReaderCommand command = ParseReaderCommand(args);
  switch (command.action) {
    case ReaderCommand::Action::Help:
      return answer(std::string(ReaderHelp));
    case ReaderCommand::Action::Version:
      return answer("qel-reader " QEL_VERSION "\n");
    case ReaderCommand::Action::Usage:
      print(err, "qel-reader: " + command.problem + "\nTry 'qel-reader --help'.\n");
      return ExitUsage;
    case ReaderCommand::Action::Read:
      break;
  }
  std::filesystem::path dataFile = NewsFileName;
  if (command.issue) {
    const IssueLookup lookup = LookUpIssue(*command.issue);
    if (lookup.refusal != IssueLookup::Refusal::None) {
      print(err, "qel-reader: " + RefusalText(lookup) + "\n");
      return ExitDamaged;
    }
    dataFile = lookup.path;
  }
  if (IsDumb(env.names.term)) {
    print(err, "qel-reader: this terminal (TERM=dumb) cannot show a full screen\n");
    return ExitUsage;
  }
  return RunReader(env.inputFd, env.outputFd, env.names, dataFile);
}

}  // namespace qel
