#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "news/news_file.h"

namespace qel {

extern const std::string_view WebHelp;

// The web edition of the issue in `store`: one self-contained HTML page.
// The issue must be one that check passes.
std::string WebEdition(NewsStore& store);


}  // namespace qel
