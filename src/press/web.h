#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "news/news_file.h"

namespace qel {

struct CommandLine;

extern const std::string_view WebHelp;

// The web edition of the issue in `store`: one self-contained HTML page.
// The issue must be one that check passes.
std::string WebEdition(NewsStore& store);

// `qel-press web FILE [-o OUT]`: refuses an issue that check finds errors
// in, with check's messages; prints its warnings and writes the page.
int WebCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace qel
