/*
 * Runs the qel-press commands from a fixed table. RunPress turns exceptions into exit statuses:
 * PressUsage for a UsageError, with a hint naming the help to read, and PressProblems for any
 * other exception. RunCommand handles "--help" and "--version" as the first word, looks up the
 * command, and checks its arguments against the command's shape. Only then is the command's Run
 * called, with operands already counted, so each Run indexes line.operands without checks. Every
 * command but build reads the issue through a DiskNewsStore at the path given.
 */
#include "press/commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>
#include <ostream>

#include "base/failure.h"
#include "news/position_field.h"
#include "press/articles.h"
#include "press/build.h"
#include "press/check.h"
#include "press/command_line.h"
#include "press/cp437_text.h"
#include "press/errors.h"
#include "press/files.h"
#include "press/headless.h"
#include "press/help.h"
#include "press/keys.h"
#include "press/screen_format.h"
#include "press/web.h"
#include "reader/reader.h"
#include "version.h"

namespace qel {
namespace {

using Run = int (*)(const CommandLine&, std::ostream&, std::ostream&);

struct Command {
  std::string_view name;
  CommandShape shape;
  std::string_view help;
  Run run;
};

// Adds an "s" for every count but 1: Plural(1, "error") gives "1 error", and Plural(0, "article")
// gives "0 articles".
std::string Plural(std::int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Place(const std::string& file, const Diagnostic& d) {
  std::string place = file + ":";
  if (d.line > 0) place += std::to_string(d.line) + ":";
  if (d.column > 0) place += std::to_string(d.column) + ":";
  return place + " ";
}

// Warnings are printed before errors, and the output, NewsFileName unless -o names another, is
// replaced only when the build found no error.
int Build(const CommandLine& line, std::ostream&, std::ostream& err) {
  const std::string& source = line.operands[0];
  const std::string output = line.Option("-o", NewsFileName);
  const BuildResult result = BuildIssue(ReadWholeFile(source));
  for (const Diagnostic& d : result.warnings) err << "qel-press: " << Place(source, d) << "warning: " << d.text << '\n';
  for (const Diagnostic& d : result.errors) err << "qel-press: " << Place(source, d) << "error: " << d.text << '\n';
  if (!result.errors.empty()) throw ToolError(output + " not written: the source has " + Plural(result.errors.size(), "error"));
  ReplaceFile(output, result.issue);
  return PressDone;
}

std::string Place(const std::string& file, const Finding& f) {
  if (f.line == 0) return file + ": ";
  return file + ":" + std::to_string(f.line) + ": byte " + std::to_string(f.byte) + ": ";
}

// Any error leads the summary with the reader's error message; otherwise the summary counts
// articles and warnings.
std::string Summary(const std::string& file, const CheckReport& report) {
  const int errors = report.Count(Finding::Kind::Error);
  const int warnings = report.Count(Finding::Kind::Warning);
  if (errors > 0) {
    return file + ": " + Plural(errors, "error") + ", " + Plural(warnings, "warning") +
           ": the reader shows \"Data File Not Found or Damaged\"";
  }
  return file + ": " + Plural(report.entries, "article") + ", " + Plural(warnings, "warning") +
         ": the reader shows every article";
}

// Findings and the summary go to out, not err, and the status comes from whether the reader shows
// every article.
int Check(const CommandLine& line, std::ostream& out, std::ostream&) {
  const std::string& file = line.operands[0];
  DiskNewsStore store = DiskNewsStore::AtPath(file);
  const CheckReport report = CheckIssue(store);
  for (const Finding& f : report.findings) {
    out << Place(file, f) << (f.kind == Finding::Kind::Error ? "error: " : "warning: ") << f.text << '\n';
  }
  out << Summary(file, report) << '\n';
  return report.ReaderShowsEveryArticle() ? PressDone : PressProblems;
}

// Marked noreturn so that IndexOf may end in its catch block without a return.
[[noreturn]] void Unreadable(const std::string& file, const std::string& what, const Failure& failure) {
  throw ToolError(file + ": " + what + " cannot be read (" + failure.what() + "); 'qel-press check " + file +
                  "' tells more");
}

ArticleIndex IndexOf(const std::string& file, NewsStore& store) {
  try {
    return LoadIssueIndex(store);
  } catch (const Failure& failure) {
    Unreadable(file, "the index", failure);
  }
}

// The Title column is at least 5 wide so that the heading fits. Titles are padded to the widest
// one, so the Position column lines up.
int List(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const std::string& file = line.operands[0];
  DiskNewsStore store = DiskNewsStore::AtPath(file);
  const ArticleIndex index = IndexOf(file, store);
  const int width = std::max(5, index.longestTitle);
  out << " No  " << std::left << std::setw(width) << "Title" << std::right << "  Position  Lines  Pages\n";
  int status = PressDone;
  // Titles and positions are indexed from 1 to articleCount.
  for (int k = 1; k <= index.articleCount; ++k) {
    out << std::setw(3) << k << "  " << ShownAsUtf8(index.titles[k])
        << std::string(static_cast<std::size_t>(width) - index.titles[k].size(), ' ') << std::setw(10)
        << RoundHalfEven(index.positions[k]);
    // An unreadable article gets "?" for its lines and pages and a message on err, and it makes
    // the status PressProblems while the listing goes on.
    try {
      const std::size_t lines = ReadArticle(store, index.positions[k]).size();
      out << std::setw(7) << lines << std::setw(7) << PagesFor(lines) << '\n';
    } catch (const Failure& failure) {
      out << std::setw(7) << "?" << std::setw(7) << "?" << '\n';
      err << "qel-press: " << file << ": article " << k << " cannot be read (" << failure.what() << ")\n";
      status = PressProblems;
    }
  }
  return status;
}

// The end check refuses "3x" and "", from_chars refuses "+3" and " 3", a value beyond int is out
// of range, and the lower bound refuses "0" and "-2".
int ArticleNumber(const std::string& text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    throw UsageError("the article number must be a whole number from 1, not \"" + text + "\"");
  }
  return number;
}

int Show(const CommandLine& line, std::ostream& out, std::ostream&) {
  const std::string& file = line.operands[0];
  const int number = ArticleNumber(line.operands[1]);
  DiskNewsStore store = DiskNewsStore::AtPath(file);
  const ArticleIndex index = IndexOf(file, store);
  // ArticleNumber has already ensured number is at least 1, so only the upper bound is checked
  // here.
  if (number > index.articleCount) {
    throw ToolError(file + " has " + Plural(index.articleCount, "article") + "; there is no article " +
                    std::to_string(number));
  }
  std::vector<std::string> lines;
  try {
    lines = ReadArticle(store, index.positions[number]);
  } catch (const Failure& failure) {
    Unreadable(file, "article " + std::to_string(number), failure);
  }
  for (const std::string& text : lines) out << ShownAsUtf8(text) << '\n';
  return PressDone;
}

using Format = std::string (*)(const Screen&);

Format FormatNamed(const std::string& name) {
  if (name == "ansi") return ScreenAsAnsi;
  if (name == "html") return ScreenAsHtml;
  if (name == "text") return ScreenAsText;
  throw UsageError("unknown format \"" + name + "\"; the formats are ansi, html and text");
}

// The format is ansi unless --format names another, and with no --keys the key list is parsed from
// an empty string.
int Preview(const CommandLine& line, std::ostream& out, std::ostream&) {
  const std::string& file = line.operands[0];
  const Format format = FormatNamed(line.Option("--format", "ansi"));
  const std::vector<std::string> keys = ParseKeys(line.Option("--keys", ""));
  DiskNewsStore store = DiskNewsStore::AtPath(file);
  // The reader would show its error screen; the editor more likely mistyped the name.
  try {
    store.Open();
  } catch (const Failure& failure) {
    throw ToolError(failure.what());
  }
  const HeadlessRun run = RunHeadless(store, keys);
  out << format(run.screen);
  // A run that ends on the damaged-file exit gives PressProblems, and the screen is printed either
  // way.
  return run.status == ExitDamaged ? PressProblems : PressDone;
}

// Each row gives the command's name, its operand count, the options that take a value, its help
// text and its Run; a new command needs a row here.
const std::array<Command, 6> Commands{{
    {"build", {1, {"-o"}}, BuildHelp, Build},
    {"check", {1, {}}, CheckHelp, Check},
    {"list", {1, {}}, ListHelp, List},
    {"show", {2, {}}, ShowHelp, Show},
    {"preview", {1, {"--keys", "--format"}}, PreviewHelp, Preview},
    {"web", {1, {"-o"}}, WebHelp, WebCommand},
}};

// An unknown name is a usage error, so RunPress adds the general help hint.
const Command& CommandNamed(const std::string& name) {
  for (const Command& command : Commands) {
    if (command.name == name) return command;
  }
  throw UsageError("unknown command \"" + name + "\"");
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) throw UsageError("no command");
  // "--help" and "--version" are recognized here only as the first word; later, ParseCommandLine
  // handles "--help".
  if (args[0] == "--help") {
    out << ToolHelp;
    return PressDone;
  }
  if (args[0] == "--version") {
    out << "qel-press " QEL_VERSION "\n";
    return PressDone;
  }
  const Command& command = CommandNamed(args[0]);
  // The command's name is dropped, so the shape sees only the words after it.
  const CommandLine line = ParseCommandLine({args.begin() + 1, args.end()}, command.shape);
  if (!line.help) return command.run(line, out, err);
  out << command.help;
  return PressDone;
}

// Where to read more after a usage error: the command's own help when the
// command is known.
std::string HelpHint(const std::vector<std::string>& args) {
  // The command's own help is named only when the first word is a known command; otherwise the
  // hint names the tool's help.
  for (const Command& command : Commands) {
    if (!args.empty() && command.name == args[0]) return "qel-press " + args[0] + " --help";
  }
  return "qel-press --help";
}

}  // namespace

int RunPress(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int status = PressProblems;
  try {
    status = RunCommand(args, out, err);
  } catch (const UsageError& e) {
    err << "qel-press: " << e.what() << "; try '" << HelpHint(args) << "'\n";
    return PressUsage;
  } catch (const std::exception& e) {
    err << "qel-press: " << e.what() << '\n';
    return PressProblems;
  }
  // The flush comes before the stream state is read, so a write that fails only on flush still
  // turns a success into PressProblems.
  out.flush();
  if (!out) {
    err << "qel-press: cannot write the output\n";
    return PressProblems;
  }
  return status;
}

}  // namespace qel
