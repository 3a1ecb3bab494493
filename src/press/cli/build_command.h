#pragma once

#include <iosfwd>
#include <string>

#include "press/issue/build.h"

namespace qel {

// Writes the issue `plan` was made for, from a second reading of `bytes`:
// to the file `output` through a temporary (see ReplaceFile), or to `out`
// when `output` is "-". A source that changed since the plan raises
// ToolError: a file is then left as it was; on standard output what went
// before cannot be taken back, and the message says so.
void WriteBuiltIssue(SourceBytes& bytes, const IssuePlan& plan, const std::string& source, const std::string& output,
                     bool force, std::ostream& out);

}  // namespace qel
