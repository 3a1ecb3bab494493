// qel-press build SOURCE [-o FILE]
#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <ostream>

#include "news/news_file.h"
#include "press/issue/build.h"
#include "press/cli/build_command.h"
#include "press/cli/command.h"
#include "press/cli/errors.h"
#include "press/cli/files.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"

namespace qel {
namespace {

// Filled in by CLI11 during parsing, through the references DefineBuild registers; output stays
// NewsFileName when -o is not given.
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

std::string ReportText(const std::string& source, const Diagnostic& d) {
  return "qel-press: " + Place(source, d) + (d.severity == Diagnostic::Severity::Error ? "error: " : "warning: ") +
         d.text;
}

// Words the outcome by target: with toStandardOutput the output is said to hold an unfinished data
// file, otherwise to be not written.
std::string SourceChangedMessage(const std::string& source, const std::string& output, bool toStandardOutput) {
  return source + " changed while it was read: " +
         (toStandardOutput ? output + " has an unfinished data file" : output + " not written") + "; build it again";
}

// Checks the output before reading any source, prints the planned diagnostics even when the build
// is then refused, and writes only when the plan has no errors.
int Build(const BuildOptions& options, PressIo& io) {
  const bool toStandardOutput = options.output == StandardStream;
  if (toStandardOutput && io.outIsTerminal) {
    throw ToolError("standard output is a terminal, and the data file is code page 437 with CR LF line ends: "
                    "send it to a file or a pipe, or name a file with -o");
  }
  RefuseTheSourceAsOutput(options.source, options.output, io);
  const std::string source = FileLabel(options.source);
  const std::unique_ptr<SourceBytes> bytes = SourceFor(options.source, io);
  // Only the messages the report shows are held, however many there are.
  ReportTally tally(options.all);
  // The callback asks the tally, for each diagnostic's kind, whether the plan should keep it.
  const IssuePlan plan =
      PlanIssue(*bytes, [&tally](const Diagnostic& d) { return tally.Needs(KindOf(d.family, d.text)); });
  std::vector<ReportLine> lines;
  for (const Diagnostic& d : plan.diagnostics) lines.push_back({KindOf(d.family, d.text), ReportText(source, d)});
  tally.Print(io.err, lines, "qel-press: " + source + ": ");
  const std::string output = toStandardOutput ? "(standard output)" : options.output;
  const std::int64_t warnings = plan.warnings;
  // Warnings are named only when there are some, so with none the message stops at the error
  // count.
  if (const std::int64_t errors = plan.errors; errors > 0) {
    throw ToolError(output + " not written: the source has " + Plural(errors, "error") +
                    (warnings > 0 ? " and " + Plural(warnings, "warning") : ""));
  }
  // Passes options.output rather than the display label, since WriteBuiltIssue compares it with
  // StandardStream itself.
  WriteBuiltIssue(*bytes, plan, source, options.output, options.force, io.out);
  // Silent when all is well; otherwise the count closes the list.
  if (warnings > 0) io.err << SafeLine("qel-press: " + output + " written, with " + Plural(warnings, "warning")) << '\n';
  return PressDone;
}

}  // namespace

void WriteBuiltIssue(SourceBytes& bytes, const IssuePlan& plan, const std::string& source, const std::string& output,
                     bool force, std::ostream& out) {
  // WriteIssue returns false when its second reading of the source differs from the plan; by then
  // the pieces before it are already on the stream.
  if (output == StandardStream) {
    const bool whole = WriteIssue(bytes, plan, [&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    if (!whole) throw ToolError(SourceChangedMessage(source, "(standard output)", true));
    return;
  }
  ReplaceFile(
      output,
      [&](ContentSink& sink) {
        // Throwing from inside the writer makes ReplaceFile discard the temporary before it takes
        // the output's name.
        if (!WriteIssue(bytes, plan, [&sink](std::string_view piece) { sink.Put(piece); })) {
          throw ToolError(SourceChangedMessage(source, output, false));
        }
      },
      force);
}

CommandRun DefineBuild(CLI::App& command) {
  // Shared so the parsed values outlive this call: CLI11 stores into the fields registered here,
  // and the returned run reads them after parsing.
  auto options = std::make_shared<BuildOptions>();
  command.add_option("SOURCE", options->source)->required();
  command.add_option("-o,--output", options->output);
  command.add_flag("--force", options->force);
  command.add_flag("--all", options->all);
  return [options](PressIo& io) { return Build(*options, io); };
}

}  // namespace qel
