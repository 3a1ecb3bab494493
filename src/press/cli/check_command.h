#pragma once

#include <iosfwd>
#include <string>

#include "press/issue/check.h"

namespace qel {

// check's report as the lines it prints, FILE:LINE: byte B: kind: text,
// with the message prefix `prefix`; errors only when `errorsOnly`.
// Returns the number of errors.
int PrintFindings(std::ostream& out, const std::string& prefix, const std::string& file, const CheckReport& report,
                  bool errorsOnly, bool all);

}  // namespace qel
