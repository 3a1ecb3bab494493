/*
 * Maps the file names given on the command line to what the commands read and check, with "-"
 * standing for standard input, or for standard output as -o. It supplies the labels used in
 * messages, the refusal to write over a command's own input, and the source or data-file store for
 * a name.
 */
#include "press/cli/input.h"

#include "press/cli/errors.h"
#include "press/cli/files.h"

namespace qel {

std::string FileLabel(const std::string& file) { return file == StandardStream ? "(standard input)" : file; }

void RefuseTheSourceAsOutput(const std::string& source, const std::string& output, const PressIo& io) {
  if (output == StandardStream) return;
  const std::optional<FileId> written = IdentityOf(output);
  if (!written) return;
  const bool fromStandardInput = source == StandardStream;
  // For standard input, the identity that main.cpp took of descriptor 0 stands in for the
  // source's. Here `written` holds a value, so a source with no identity never compares equal to
  // it and is not refused.
  if ((fromStandardInput ? io.inFile : IdentityOf(source)) != written) return;
  throw ToolError(output + " is the source itself (" + (fromStandardInput ? "standard input" : source) +
                  "): nothing written; give -o another file");
}

std::unique_ptr<SourceBytes> SourceFor(const std::string& file, PressIo& io) {
  return file == StandardStream ? SourceStream(io.in, FileLabel(file)) : SourceFile(file);
}

std::unique_ptr<NewsStore> StoreFor(const std::string& file, PressIo& io) {
  if (file == StandardStream) return DataFileStream(io.in, FileLabel(file));
  return std::make_unique<DiskNewsStore>(DiskNewsStore::AtPath(file));
}

}  // namespace qel
