#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "news/news_file.h"
#include "press/web_machine.h"

namespace qel {

extern const std::string_view WebHelp;

// The web edition of the issue in `store`: one self-contained HTML page.
// The issue must be one that check passes. `progress` is told now and then
// how many of the reader's states have been found.
std::string WebEdition(NewsStore& store, const ExploreProgress& progress = {});


}  // namespace qel
