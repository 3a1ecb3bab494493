#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// One line of an issue's source, its line end removed.
struct SourceLine {
  std::int64_t number = 0;  // in the source, from 1
  std::int64_t column = 1;  // the source column of text's first character
  std::string text;         // UTF-8, not yet checked
};

struct SourceArticle {
  SourceLine title;
  std::vector<SourceLine> body;
};

// The articles of a source, as SourceReader finds them.
std::vector<SourceArticle> ParseSource(std::string_view source);

// What SourceReader finds, in the order of the source. Each title and body
// line comes as its start (Title or Body), then, for a line longer than
// the reader holds at once, its next parts (LineGoesOn), then LineEnds.
class SourceHandler {
 public:
  virtual ~SourceHandler() = default;
  virtual void Title(const SourceLine& title) = 0;
  virtual void Body(const SourceLine& line) = 0;
  virtual void LineGoesOn(std::string_view more) = 0;
  virtual void LineEnds() = 0;
  virtual void ArticleEnd() = 0;
  // A line of notes has grown past MaxNotesLine bytes. Notes reach no
  // data file, but a stream with no line end (zeros, say) would otherwise
  // be read for ever.
  virtual void NotesTooLong(std::int64_t /*line*/) {}
};

// The longest line of notes a source may have, in bytes.
inline constexpr std::size_t MaxNotesLine = 32767;

// The most of one line SourceReader holds at once, by default.
inline constexpr std::size_t SourceLinePart = 1 << 16;

// Reads a source given in pieces of any size, and holds no more of it than
// about `linePart` bytes of one line. A line that begins with "@" starts an
// article and the rest of it, less one leading blank, is the title; the
// lines up to the next such line are its body, "@@" standing for a body
// line's leading "@". Empty lines at the end of a body are dropped. Lines
// before the first article are the editor's notes. Lines end in LF or CR
// LF; the text after the last LF is a line only when it is not empty. A
// line is never cut inside a UTF-8 character, nor before the CR of its end.
class SourceReader {
 public:
  explicit SourceReader(SourceHandler& handler, std::size_t linePart = SourceLinePart);
  void Feed(std::string_view piece);
  void End();  // after the last piece

 private:
  void Line(std::string_view text, bool whole);
  void NotesGoOn(std::size_t bytes);
  void Part();

  SourceHandler& handler_;
  std::size_t linePart_;
  std::string partial_;  // of a line whose end has not come yet
  SourceLine line_;      // kept, so that its text's room is used again
  std::int64_t number_ = 0;
  bool inArticle_ = false;
  bool lineBegun_ = false;    // the line's start has been given
  std::size_t notesRun_ = 0;  // bytes of the current line of notes
  bool lineIsNotes_ = false;  // and it was the editor's
  std::int64_t emptyLines_ = 0;  // held back: they count only if a line with text follows
};

// A source's bytes, read from the start as often as needed.
class SourceBytes {
 public:
  virtual ~SourceBytes() = default;
  // Gives `take` the whole source, from its first byte, in pieces.
  virtual void Read(const std::function<void(std::string_view)>& take) = 0;
};

// Bytes already in memory, given in pieces of `piece` bytes.
class SourceInMemory final : public SourceBytes {
 public:
  explicit SourceInMemory(std::string_view bytes, std::size_t piece = 1 << 16) : bytes_(bytes), piece_(piece) {}
  void Read(const std::function<void(std::string_view)>& take) override;

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace qel
