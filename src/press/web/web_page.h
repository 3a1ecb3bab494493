#pragma once

#include <string>
#include <vector>

#include "press/web/web_machine.h"

namespace qel {

// An article as the issue holds it, in code page 437: for the page's text
// with scripts off.
struct WebArticle {
  std::string title;
  std::vector<std::string> lines;
};

// The one self-contained HTML page of the web edition: the reader's screens
// and the state machine over them, a script that only moves between them,
// and the articles as plain text for readers with scripts off.
std::string WebPage(const WebMachine& machine, const std::vector<WebArticle>& articles);

}  // namespace qel
