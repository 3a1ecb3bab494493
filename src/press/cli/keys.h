#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Key names separated by blanks (Up Down Left Right Home End PgUp PgDn
// Enter Esc Tab Space F1 to F12, or one character) as the bytes a terminal
// sends for each key. Raises UsageError naming the first unknown name.
std::vector<std::string> ParseKeys(std::string_view names);

}  // namespace qel
