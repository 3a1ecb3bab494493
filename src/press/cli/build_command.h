#pragma once

#include <string>

namespace qel {

// What build says when its source changed between its two readings. A file
// is then left untouched ("not written"); on standard output what went
// before cannot be taken back, so the reader of the pipe has an unfinished
// data file.
std::string SourceChangedMessage(const std::string& source, const std::string& output, bool toStandardOutput);

}  // namespace qel
