#pragma once

#include <string_view>

namespace qel {

// What --help prints for the tool, and for each command.
extern const std::string_view ToolHelp;
extern const std::string_view BuildHelp;
extern const std::string_view CheckHelp;
extern const std::string_view ListHelp;
extern const std::string_view ShowHelp;
extern const std::string_view PreviewHelp;
extern const std::string_view WebHelp;

}  // namespace qel
