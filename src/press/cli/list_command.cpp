// qel-press list FILE
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "base/failure.h"
#include "news/position_field.h"
#include "press/issue/articles.h"
#include "press/cli/check_command.h"
#include "press/cli/command.h"
#include "press/issue/cp437_text.h"
#include "press/cli/errors.h"
#include "press/issue/headless.h"
#include "press/cli/input.h"
#include "press/cli/messages.h"

namespace qel {
namespace {

constexpr std::string_view Unknown = "?";

struct Row {
  std::string title;  // UTF-8
  std::size_t titleColumns;
  std::string position;
  std::string lines;
  std::string pages;
};

std::string Known(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string(Unknown);
}

std::string Left(const std::string& text, std::size_t columns, std::size_t width) {
  return text + std::string(width - columns, ' ');
}

std::string Right(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

// Each column as wide as its heading or its widest value, two blanks apart.
void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
  std::size_t title = 5, position = 8, lines = 5, pages = 5;
  for (const Row& row : rows) {
    title = std::max(title, row.titleColumns);
    position = std::max(position, row.position.size());
    lines = std::max(lines, row.lines.size());
    pages = std::max(pages, row.pages.size());
  }
  out << " No  " << Left("Title", 5, title) << "  " << Right("Position", position) << "  " << Right("Lines", lines)
      << "  " << Right("Pages", pages) << '\n';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out << Right(std::to_string(k + 1), 3) << "  " << Left(rows[k].title, rows[k].titleColumns, title) << "  "
        << Right(rows[k].position, position) << "  " << Right(rows[k].lines, lines) << "  "
        << Right(rows[k].pages, pages) << '\n';
  }
}

// The table of the index; the pages are the screens the reader itself
// shows. A problem is told in check's words, and any error check finds
// makes the exit status 1, as it does for check.
int List(const std::string& file, PressIo& io) {
  const std::unique_ptr<NewsStore> store = StoreFor(file, io);
  // check reads each article as the pager does, and counts its lines.
  const CheckReport report = CheckIssue(*store, 0);  // its errors are all list prints
  const int errors = PrintFindings(io.err, "qel-press: ", FileLabel(file), report, true, false);
  ArticleIndex index;
  try {
    index = LoadIssueIndex(*store);
  } catch (const Failure& failure) {
    // check names the cause; should it find none, the reader's own word.
    if (errors == 0) throw ToolError(FileLabel(file) + ": cannot be read: " + failure.what());
    return PressProblems;
  }
  const std::vector<std::optional<std::int64_t>> screens = TourEveryArticle(*store).screens;
  std::vector<Row> rows;
  for (int k = 1; k <= index.articleCount; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    // The title as the menu shows it: a tab runs to the menu's next tab stop.
    const DrawnTitle drawn = DrawMenuTitle(index.articleCount, index.longestTitle, k, index.titles[slot]);
    rows.push_back({GlyphsAsUtf8(drawn.cells), drawn.cells.size(), std::to_string(RoundHalfEven(index.positions[slot])),
                    Known(slot <= report.articleLines.size() ? report.articleLines[slot - 1] : std::nullopt),
                    Known(slot <= screens.size() ? screens[slot - 1] : std::nullopt)});
  }
  PrintTable(io.out, rows);
  return errors > 0 ? PressProblems : PressDone;
}

}  // namespace

CommandRun DefineList(CLI::App& command) {
  auto file = std::make_shared<std::string>();
  command.add_option("FILE", *file)->required();
  return [file](PressIo& io) { return List(*file, io); };
}

}  // namespace qel
