/*
 * Lets a command take its file either by name or, when the name is StandardStream, from standard
 * input: as bytes for a source, or as an in-memory store for the reader.
 */
#include "press/input.h"

#include <istream>
#include <iterator>

#include "press/errors.h"
#include "press/files.h"

namespace qel {
namespace {

std::string ReadStandardInput(PressIo& io) {
  // Reads to the stream's end. bad() marks a failed read, while eof alone is the normal end.
  std::string bytes{std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>()};
  if (io.in.bad()) throw ToolError("(standard input): cannot read");
  return bytes;
}

}  // namespace

std::string FileLabel(const std::string& file) { return file == StandardStream ? "(standard input)" : file; }

std::string ReadSource(const std::string& file, PressIo& io) {
  return file == StandardStream ? ReadStandardInput(io) : ReadWholeFile(file);
}

std::unique_ptr<NewsStore> StoreFor(const std::string& file, PressIo& io) {
  if (file == StandardStream) return std::make_unique<MemoryNewsStore>(ReadStandardInput(io));
  return std::make_unique<DiskNewsStore>(DiskNewsStore::AtPath(file));
}

}  // namespace qel
