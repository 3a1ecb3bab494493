#include "press/web.h"

#include <ostream>

#include "base/failure.h"
#include "press/articles.h"
#include "press/check.h"
#include "press/command_line.h"
#include "press/commands.h"
#include "press/files.h"
#include "press/web_machine.h"
#include "press/web_page.h"

namespace qel {
namespace {

std::string Plural(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// As check words it.
void Report(const std::string& file, const Finding& f, std::ostream& err) {
  err << "qel-press: " << file << ":";
  if (f.line > 0) err << f.line << ": byte " << f.byte << ":";
  err << (f.kind == Finding::Kind::Error ? " error: " : " warning: ") << f.text << '\n';
}

// FILE's name with its last extension (if any) replaced by .html.
std::string DefaultOutput(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  const std::size_t dot = file.find_last_of('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? file.substr(0, dot) : file) + ".html";
}

}  // namespace

const std::string_view WebHelp = R"(Usage: qel-press web FILE [-o OUT]

Writes the web edition of the issue in FILE: one self-contained HTML page
that reads as qel-reader does (the same screens, keys and colours, and taps
on a phone), to OUT, or to FILE's name with .html in place of its
extension. The page needs nothing from elsewhere; put it on any web server
or open it from a disk.

An issue that 'qel-press check' finds errors in is refused with check's
messages and nothing is written; its warnings are printed and the page is
made.
)";

std::string WebEdition(NewsStore& store) {
  const ArticleIndex index = LoadIssueIndex(store);
  std::vector<WebArticle> articles;
  for (int k = 1; k <= index.articleCount; ++k) {
    articles.push_back({index.titles[k], ReadArticle(store, index.positions[k])});
  }
  return WebPage(ExploreReader(store), articles);
}

int WebCommand(const CommandLine& line, std::ostream&, std::ostream& err) {
  const std::string& file = line.operands[0];
  const std::string output = line.Option("-o", DefaultOutput(file));
  DiskNewsStore store = DiskNewsStore::AtPath(file);
  const CheckReport report = CheckIssue(store);
  for (const Finding& f : report.findings) Report(file, f, err);
  const int errors = report.Count(Finding::Kind::Error);
  if (errors > 0) throw ToolError(output + " not written: " + file + " has " + Plural(errors, "error"));
  std::string page;
  try {
    page = WebEdition(store);
  } catch (const Failure& failure) {
    throw ToolError(file + ": " + failure.what());
  }
  ReplaceFile(output, page);
  return PressDone;
}

}  // namespace qel
