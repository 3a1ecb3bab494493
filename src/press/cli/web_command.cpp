/*
 * Writes the web edition of an issue as one HTML page. Web settles the output name, refuses a
 * terminal as the destination, and refuses the source as the output. It then runs the issue check
 * and stops on any error before building anything, builds the page while a progress line counts
 * the reader states explored, and writes the page to standard output or over the output file.
 * DefineWeb binds the operand and options to a shared WebOptions, so parsing must fill it before
 * the returned closure runs.
 */
#include <CLI/CLI.hpp>

#include <filesystem>
#include <filesystem>
#include <memory>
#include <ostream>

#include "base/failure.h"
#include "press/cli/check_command.h"
#include "press/cli/command.h"
#include "press/cli/tool.h"
#include "press/cli/errors.h"
#include "press/cli/files.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"
#include "press/cli/progress.h"
#include "press/issue/check.h"
#include "press/web/web.h"

namespace qel {
namespace {

struct WebOptions {
  std::string file;
  std::string output;  // FILE's name with .html when not given
  bool force = false;
  bool all = false;
};

// FILE's name with its last extension (if any) replaced by .html; a name
// that begins with its only dot has none.
std::string DefaultOutput(const std::string& file) {
  // For example, "news.txt" gives "news.html", "a.b.txt" gives "a.b.html", "issue" gives
  // "issue.html", and ".news" gives ".news.html".
  return std::filesystem::path(file).replace_extension(".html").string();
}

int Web(const WebOptions& options, PressIo& io) {
  const bool fromStandardInput = options.file == StandardStream;
  // Standard input has no file name from which to make the default output name.
  if (fromStandardInput && options.output.empty()) throw UsageError("give -o OUT when FILE is standard input");
  const std::string file = FileLabel(options.file);
  const std::string output = options.output.empty() ? DefaultOutput(options.file) : options.output;
  if (output == StandardStream && io.outIsTerminal) {
    throw ToolError("standard output is a terminal, and the web edition is a whole HTML page: "
                    "send it to a file or a pipe, or name a file with -o");
  }
  RefuseTheSourceAsOutput(options.file, output, io);
  const std::unique_ptr<NewsStore> store = StoreFor(options.file, io);
  // The check runs before any page is built, and any error it reports ends the command with
  // nothing written.
  const CheckReport report = CheckIssue(*store, options.all ? EveryWarning : ShownOfOneKind + 1);
  const int errors = PrintFindings(io.err, "qel-press: ", file, report, false, options.all);
  if (errors > 0) throw ToolError(output + " not written: " + file + " has " + Plural(errors, "error"));
  std::string page;
  try {
    // The progress line lives only in this block, so its destructor erases it before the page is
    // written or an error message is printed, even when WebEdition throws.
    ProgressLine progress(io.err, io.errIsTerminal, "web: reader's states explored:");
    page = WebEdition(*store, [&progress](std::size_t states) { progress.Report(states); });
  } catch (const Failure& failure) {
    throw ToolError(file + ": " + failure.what());
  }
  if (output == StandardStream) {
    io.out << page;
  } else {
    ReplaceFile(output, page, options.force);
  }
  return PressDone;
}

}  // namespace

CommandRun DefineWeb(CLI::App& command) {
  // The closure holds the shared options, so the fields that CLI11 fills while parsing stay alive
  // after DefineWeb returns.
  auto options = std::make_shared<WebOptions>();
  command.add_option("FILE", options->file)->required();
  command.add_option("-o,--output", options->output);
  command.add_flag("--force", options->force);
  command.add_flag("--all", options->all);
  return [options](PressIo& io) { return Web(*options, io); };
}

}  // namespace qel
