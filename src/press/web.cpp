/*
 * Defines the web command. DefineWeb binds the command line to a shared WebOptions and returns a
 * run that calls Web. Web checks its output target and the issue, refusing on any error found. It
 * then has WebEdition build the page while a progress line counts the reader's states. Last it
 * writes the page to standard output or replaces the output file.
 */
#include "press/web.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <ostream>

#include "base/failure.h"
#include "press/articles.h"
#include "press/check.h"
#include "press/check_command.h"
#include "press/command.h"
#include "press/commands.h"
#include "press/errors.h"
#include "press/files.h"
#include "press/input.h"
#include "press/messages.h"
#include "press/progress.h"
#include "press/web_machine.h"
#include "press/web_page.h"

namespace qel {
namespace {

// DefineWeb holds these in a shared_ptr so the parser can fill them after it returns and the
// returned run can still read them.
struct WebOptions {
  std::string file;
  std::string output;  // FILE's name with .html when not given
  bool force = false;
  bool all = false;
};

// FILE's name with its last extension (if any) replaced by .html.
std::string DefaultOutput(const std::string& file) {
  // "issue.txt" gives "issue.html", "a.b.txt" gives "a.b.html", and "issue" gives "issue.html".
  return std::filesystem::path(file).replace_extension(".html").string();
}

int Web(const WebOptions& options, PressIo& io) {
  const bool fromStandardInput = options.file == StandardStream;
  // With no -o, "-" would give the file "-.html".
  if (fromStandardInput && options.output.empty()) throw UsageError("give -o OUT when FILE is standard input");
  const std::string file = FileLabel(options.file);
  const std::string output = options.output.empty() ? DefaultOutput(options.file) : options.output;
  // Refused before the issue is read or checked, so no time is spent on a page that has nowhere to
  // go.
  if (output == StandardStream && io.outIsTerminal) {
    throw ToolError("standard output is a terminal, and the web edition is a whole HTML page: "
                    "send it to a file or a pipe, or name a file with -o");
  }
  // Done before the store is opened, so that with no -o, "web issue.html" fails before any work.
  RefuseTheSourceAsOutput(options.file, output, io);
  const std::unique_ptr<NewsStore> store = StoreFor(options.file, io);
  const CheckReport report = CheckIssue(*store);
  const int errors = PrintFindings(io.err, "qel-press: ", file, report, false, options.all);
  // On any error nothing is written. Warnings alone let the page be made.
  if (errors > 0) throw ToolError(output + " not written: " + file + " has " + Plural(errors, "error"));
  std::string page;
  // The progress line exists only for the exploration. A Failure from reading or exploring comes
  // back as a ToolError led by the file's label.
  try {
    ProgressLine progress(io.err, io.errIsTerminal, "web: reader's states explored:");
    page = WebEdition(*store, [&progress](std::size_t states) { progress.Report(states); });
  } catch (const Failure& failure) {
    throw ToolError(file + ": " + failure.what());
  }
  if (output == StandardStream) {
    io.out << page;
  } else {
    // force lets a read-only OUT be replaced. The help promises OUT whole or not at all.
    ReplaceFile(output, page, options.force);
  }
  return PressDone;
}

}  // namespace

const std::string_view WebHelp = R"(Usage: qel-press web FILE [-o OUT] [--force] [--all]

Writes the web edition of the issue in FILE: one self-contained HTML page
that reads as qel-reader does (the same screens, keys and colours, and taps
on a phone), to OUT, or to FILE's name with .html in place of its
extension. The page needs nothing from elsewhere; put it on any web server
or open it from a disk.

An issue that 'qel-press check' finds errors in is refused with check's
messages and nothing is written; its warnings are printed and the page is
made.

  -o, --output=OUT   the page to write; "-" writes to standard output,
                     which must not be a terminal; needed when FILE is "-"
  --force            replace OUT even when it is read-only
  --all              print every finding of check; otherwise after 20 of
                     one kind one line tells how many more of that kind
                     there are

OUT is written as build writes its FILE: whole or not at all, even when the
run is interrupted. OUT must not be FILE itself, under any name: with no
-o, 'web issue.html' would write over its own input, and is refused.
)";

// The index is used from 1 to articleCount. Each article is read at its recorded position and
// paired with its title, and the page joins these with the explored states of the reader.
std::string WebEdition(NewsStore& store, const ExploreProgress& progress) {
  const ArticleIndex index = LoadIssueIndex(store);
  std::vector<WebArticle> articles;
  for (int k = 1; k <= index.articleCount; ++k) {
    articles.push_back({index.titles[k], ReadArticle(store, index.positions[k])});
  }
  return WebPage(ExploreReader(store, progress), articles);
}

// The returned run shares options with the parser's bindings, so it sees the values parsed after
// this returns.
CommandRun DefineWeb(CLI::App& command) {
  auto options = std::make_shared<WebOptions>();
  command.add_option("FILE", options->file)->required();
  command.add_option("-o,--output", options->output);
  command.add_flag("--force", options->force);
  command.add_flag("--all", options->all);
  return [options](PressIo& io) { return Web(*options, io); };
}

}  // namespace qel
