#pragma once

#include <string>

#include "news/news_file.h"
#include "press/web/web_machine.h"

namespace qel {

// The web edition of the issue in `store`: one self-contained HTML page.
// The issue must be one that check passes. `progress` is told now and then
// how many of the reader's states have been found.
std::string WebEdition(NewsStore& store, const ExploreProgress& progress = {});

}  // namespace qel
