// qel-press show FILE N
#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>
#include <ostream>

#include "base/failure.h"
#include "press/issue/articles.h"
#include "press/cli/check_command.h"
#include "press/cli/command.h"
#include "press/issue/cp437_text.h"
#include "press/cli/errors.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"

namespace qel {
namespace {

struct ShowOptions {
  std::string file;
  std::string number;
};

int ArticleNumber(const std::string& text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) {
    throw UsageError("the article number must be a whole number from 1, not \"" + text + "\"");
  }
  return number;
}

// The article as the pager reads it. A problem is told in check's words,
// and any error check finds makes the exit status 1, as it does for check.
int Show(const ShowOptions& options, PressIo& io) {
  const int number = ArticleNumber(options.number);
  const std::string file = FileLabel(options.file);
  const std::unique_ptr<NewsStore> store = StoreFor(options.file, io);
  const CheckReport report = CheckIssue(*store);
  const int errors = PrintFindings(io.err, "qel-press: ", file, report, true, false);
  float position = 0;
  try {
    const ArticleIndex index = LoadIssueIndex(*store);
    if (number > index.articleCount) {
      throw ToolError(file + " has " + Plural(index.articleCount, "article") + "; there is no article " +
                      std::to_string(number));
    }
    position = index.positions[number];
    // Nothing is printed of an article the reader cannot show to its end.
    // check has read it to its "###" as the pager does; where it could
    // not, the reader's own reading says why.
    const auto slot = static_cast<std::size_t>(number);
    if (slot > report.articleLines.size() || !report.articleLines[slot - 1]) CountArticleLines(*store, position);
  } catch (const Failure& failure) {
    // check names the cause; should it find none, the reader's own word.
    if (errors == 0) throw ToolError(file + ": cannot be read: " + failure.what());
    return PressProblems;
  }
  // A lone LF inside a line is a line break on the reader's screen, so it
  // is one here: each row the reader fills is a line of its own.
  ReadArticleLines(*store, position, [&io](const std::string& text) {
    for (std::size_t start = 0;;) {
      const std::size_t feed = text.find('\n', start);
      io.out << ShownAsUtf8(std::string_view(text).substr(start, feed - start)) << '\n';
      if (feed == std::string::npos) break;
      start = feed + 1;
    }
  });
  return errors > 0 ? PressProblems : PressDone;
}

}  // namespace

CommandRun DefineShow(CLI::App& command) {
  auto options = std::make_shared<ShowOptions>();
  command.add_option("FILE", options->file)->required();
  command.add_option("N", options->number)->required();
  return [options](PressIo& io) { return Show(*options, io); };
}

}  // namespace qel
