#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace qel {

enum class ColorMode { Ansi16, TrueColor };

// How the terminal's output path treats a line feed.
enum class LineFeed {
  Unknown,     // never used for a move
  Raw,         // goes to the row below, same column: CR LF reaches column 1
  AddsReturn,  // the tty adds the CR (ONLCR): LF alone reaches column 1
};

// What the renderer may rely on in the terminal it draws for. The defaults
// hold on any terminal.
struct TerminalTraits {
  ColorMode colors = ColorMode::Ansi16;
  // ECH blanks cells in the current background (terminfo's bce); without it
  // runs of blanks are written as blanks.
  bool erasesInBackground = false;
  LineFeed lineFeed = LineFeed::Unknown;
};

// Turns the screen model into terminal bytes: from what the terminal shows
// now to what the model holds, sending only the cells that differ, with the
// least cursor moves and SGR changes. Pure: it keeps its own record of what
// the terminal shows and assumes every frame it returns is written.
class Renderer {
 public:
  explicit Renderer(const TerminalTraits& traits);

  // One frame: the changed known cells (UTF-8 glyphs), the bells rung since
  // the last frame, and the terminal cursor left at (cursorRow,
  // cursorColumn), row 1-25, column 1-80 (column 81, past the end, rests on
  // 80), all inside synchronized-update marks. Empty when the terminal
  // already shows the model with the cursor there. Assumes autowrap is off.
  std::string Frame(const Screen& model, int cursorRow, int cursorColumn);

  // The frame that ends the program: as Frame, and every blank shows its
  // foreground too, since the terminal draws its cursor in a cell's colours
  // once the program has gone. Sent once, so it need not be short.
  std::string LastFrame(const Screen& model, int cursorRow, int cursorColumn);

  // Forget what the terminal shows, where its cursor is and its SGR state
  // (after a resize, a resume or a notice drawn over it): the next frame
  // paints every known cell.
  void Invalidate();

 private:
  struct Position {
    int row = 0;     // 0: unknown
    int column = 0;  // 0: unknown, also after column 80 is written
    bool operator==(const Position&) const = default;
  };
  struct Pen {
    int foreground = -1;  // 0-15; -1: unknown, and then so is the rest
    int background = -1;  // 0-7
    bool blink = false;
    bool known() const { return foreground >= 0; }
    bool operator==(const Pen&) const = default;
  };

  std::string Paint(const Screen& model, Position finalCursor);
  Cell Look(const Cell& cell) const;
  bool Differs(const Screen& model, int index) const;
  int NextDiffering(const Screen& model, int index) const;
  int PaintFrom(const Screen& model, int index, Position finalCursor, std::string& out);
  int BlankRunEnd(const Screen& model, int first) const;
  bool EraseIsShorter(const Screen& model, int first, int last, Position finalCursor) const;
  void Erase(const Screen& model, int first, int last, std::string& out);
  void Put(const Screen& model, int index, std::string& out);
  void MoveTo(const Screen& model, Position to, std::string& out);
  int RewriteBytes(const Screen& model, Position to, std::size_t limit) const;
  bool PenFits(const Cell& look) const;
  Pen PenFor(const Screen& model, int index, int next) const;
  void SetPen(const Pen& want, std::string& out);
  void SoundBells(const Screen& model, std::string& out);
  std::string CheapestMove(Position from, Position to) const;

  TerminalTraits traits_;
  bool blanksShowForeground_ = false;  // while the last frame is made
  // What each cell of the terminal shows, in the form Look() gives it in
  // renderer.cpp; unknown until painted.
  std::array<Cell, ScreenRows * ScreenColumns> shown_{};
  Position cursor_;
  Pen pen_;
  std::uint64_t bellsSounded_ = 0;
};

}  // namespace qel
