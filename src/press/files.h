#pragma once

#include <string>
#include <string_view>

#include "press/errors.h"

namespace qel {

// The whole of a regular file. Raises ToolError.
std::string ReadWholeFile(const std::string& path);

// Writes `bytes` to a temporary file beside `path` and renames it into
// place, so that `path` holds either its old content or all of the new,
// never a part. Raises ToolError, leaving no temporary file behind; a
// `path` that is there but not a regular file is left alone.
void ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace qel
