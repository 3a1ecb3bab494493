#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "news/news_file.h"
#include "press/issue/source.h"
#include "press/cli/tool.h"

namespace qel {

// The file name that stands for standard input or output.
inline constexpr std::string_view StandardStream = "-";

// A file's name as messages give it: "(standard input)" for "-".
std::string FileLabel(const std::string& file);

// Writing over what a command reads would lose the editor's work: an
// `output` that is `source` by any name (a link, "./", standard input
// redirected from it) raises ToolError, before anything is read or
// written. "-" as `output` is standard output, never the source.
void RefuseTheSourceAsOutput(const std::string& source, const std::string& output, const PressIo& io);

// A source to build: the file, or standard input for "-". Raises
// ToolError.
std::unique_ptr<SourceBytes> SourceFor(const std::string& file, PressIo& io);

// A data file to read: the file, or standard input for "-", kept in a
// file (see DataFileStream).
std::unique_ptr<NewsStore> StoreFor(const std::string& file, PressIo& io);

}  // namespace qel
