// qel-press check FILE
#include "press/cli/check_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "news/issue_path.h"
#include "press/cli/command.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"

namespace qel {
namespace {

struct CheckOptions {
  std::string file;
  bool all = false;
};

std::string Place(const std::string& file, const Finding& f) {
  if (f.line == 0) return file + ": ";
  return file + ":" + std::to_string(f.line) + ": byte " + std::to_string(f.byte) + ": ";
}

std::string Summary(const std::string& file, const CheckReport& report) {
  const std::int64_t errors = report.Count(Finding::Severity::Error);
  const std::int64_t warnings = report.Count(Finding::Severity::Warning);
  if (errors > 0) {
    return file + ": " + Plural(errors, "error") + ", " + Plural(warnings, "warning") +
           (report.ReaderShowsEveryArticle() ? ": the reader shows every article, but draws its menu broken"
                                             : ": the reader shows \"Data File Not Found or Damaged\"");
  }
  return file + ": " + Plural(report.entries, "article") + ", " + Plural(warnings, "warning") +
         ": the reader shows every article";
}

// The findings go to standard output, as a linter's do, so that they can
// be piped to grep; the tool's own failures go to standard error.
int Check(const CheckOptions& options, PressIo& io) {
  // The path as the reader takes it: a directory stands for its
  // NEWS0001.QEL, and a path it refuses gets its one line, not a screen.
  std::string path = options.file;
  if (path != StandardStream) {
    const IssueLookup lookup = LookUpIssue(path);
    if (lookup.refusal != IssueLookup::Refusal::None) {
      const std::string label = FileLabel(path);
      io.out << SafeLine(label + ": error: " + RefusalReason(lookup)) << '\n'
             << SafeLine(label + ": 1 error, 0 warnings: the reader refuses it in one line, before it shows a screen")
             << '\n';
      return PressProblems;
    }
    path = lookup.path.string();
  }
  const std::string file = FileLabel(path);
  const std::unique_ptr<NewsStore> store = StoreFor(path, io);
  // The report needs no more of a kind of warning than it prints.
  const CheckReport report = CheckIssue(*store, options.all ? EveryWarning : ShownOfOneKind + 1);
  PrintFindings(io.out, "", file, report, false, options.all);
  io.out << SafeLine(Summary(file, report)) << '\n';
  return report.Passes() ? PressDone : PressProblems;
}

}  // namespace

int PrintFindings(std::ostream& out, const std::string& prefix, const std::string& file, const CheckReport& report,
                  bool errorsOnly, bool all) {
  std::vector<ReportLine> lines;
  int errors = 0;
  for (const Finding& f : report.findings) {
    const bool error = f.severity == Finding::Severity::Error;
    errors += error ? 1 : 0;
    if (errorsOnly && !error) continue;
    lines.push_back({KindOf(f.family, f.text),
                     prefix + Place(file, f) + (error ? "error: " : "warning: ") + f.text});
  }
  PrintReport(out, lines, all, prefix + file + ": ",
              errorsOnly ? std::map<std::string_view, std::int64_t>{} : report.moreWarnings);
  return errors;
}

CommandRun DefineCheck(CLI::App& command) {
  auto options = std::make_shared<CheckOptions>();
  command.add_option("FILE", options->file)->required();
  command.add_flag("--all", options->all);
  return [options](PressIo& io) { return Check(*options, io); };
}

}  // namespace qel
