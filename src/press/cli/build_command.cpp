// qel-press build SOURCE [-o FILE]
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "news/news_file.h"
#include "press/issue/build.h"
#include "press/cli/command.h"
#include "press/cli/errors.h"
#include "press/cli/files.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"

namespace qel {
namespace {

struct BuildOptions {
  std::string source;
  std::string output = NewsFileName;
  bool force = false;
  bool all = false;
};

std::string Place(const std::string& file, const Diagnostic& d) {
  std::string place = file + ":";
  if (d.line > 0) place += std::to_string(d.line) + ":";
  if (d.column > 0) place += std::to_string(d.column) + ":";
  return place + " ";
}

void Report(const std::string& source, const BuildResult& result, bool all, std::ostream& err) {
  std::vector<ReportLine> lines;
  for (const Diagnostic& d : result.diagnostics) {
    const bool error = d.severity == Diagnostic::Severity::Error;
    lines.push_back({KindOf(d.family, d.text),
                     "qel-press: " + Place(source, d) + (error ? "error: " : "warning: ") + d.text});
  }
  PrintReport(err, lines, all, "qel-press: " + source + ": ");
}

int Build(const BuildOptions& options, PressIo& io) {
  const bool toStandardOutput = options.output == StandardStream;
  if (toStandardOutput && io.outIsTerminal) {
    throw ToolError("standard output is a terminal, and the data file is code page 437 with CR LF line ends: "
                    "send it to a file or a pipe, or name a file with -o");
  }
  RefuseTheSourceAsOutput(options.source, options.output, io);
  const std::string source = FileLabel(options.source);
  const BuildResult result = BuildIssue(ReadSource(options.source, io));
  Report(source, result, options.all, io.err);
  const std::string output = toStandardOutput ? "(standard output)" : options.output;
  const auto warnings = static_cast<std::int64_t>(result.Warnings().size());
  if (const auto errors = static_cast<std::int64_t>(result.Errors().size()); errors > 0) {
    throw ToolError(output + " not written: the source has " + Plural(errors, "error") +
                    (warnings > 0 ? " and " + Plural(warnings, "warning") : ""));
  }
  if (toStandardOutput) {
    io.out << result.issue;
  } else {
    ReplaceFile(options.output, result.issue, options.force);
  }
  // Silent when all is well; otherwise the count closes the list.
  if (warnings > 0) io.err << SafeLine("qel-press: " + output + " written, with " + Plural(warnings, "warning")) << '\n';
  return PressDone;
}

}  // namespace

CommandRun DefineBuild(CLI::App& command) {
  auto options = std::make_shared<BuildOptions>();
  command.add_option("SOURCE", options->source)->required();
  command.add_option("-o,--output", options->output);
  command.add_flag("--force", options->force);
  command.add_flag("--all", options->all);
  return [options](PressIo& io) { return Build(*options, io); };
}

}  // namespace qel
