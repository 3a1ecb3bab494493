#pragma once

#include <string>
#include <string_view>

namespace qel {

// Text from outside (a file name, an argument) as a message may show it:
// control bytes, C1 controls and bytes that are not UTF-8 are written as
// \e or \xNN, so a name cannot move the cursor, recolour the terminal or
// break the message's line. The empty name shows as ''.
std::string ShownName(std::string_view name);

}  // namespace qel
