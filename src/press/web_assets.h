#pragma once

#include <string>
#include <string_view>

namespace qel {

// The web edition's style sheet (with the PC palette in exact VGA colours)
// and its script, the same for every issue; the issue travels as data.
std::string WebStyle();
extern const std::string_view WebScript;

}  // namespace qel
