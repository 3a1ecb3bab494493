#pragma once

#include <string>
#include <string_view>

namespace qel {

// UTF-8 text made safe for HTML, in an element or a quoted attribute:
// the page's text and the preview's screens escape the same characters.
inline void AppendHtml(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

inline std::string Html(std::string_view utf8) {
  std::string out;
  AppendHtml(out, utf8);
  return out;
}

}  // namespace qel
