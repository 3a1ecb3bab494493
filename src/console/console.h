#pragma once

#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/terminal_io.h"

namespace qel {

// Thrown by the console when the program must end at once (a signal from
// outside, the terminal gone); the top level sends the last frame, restores
// the terminal and exits with `status`. The reader's own ends return one.
// The shell's prompt must start on a line of its own, never inside what the
// program drew: the terminal's cursor is left at (row, column), or, with
// row 0, at column 1 of the line below the 25 rows. From there on the
// screen is erased in the terminal's own colours, so that the shell never
// writes over what the terminal showed before the program started. After a
// screen the program cleared whole (eraseBelow false), its 80x25 is all its
// own and stays; on a larger terminal the rest is erased.
struct ProgramEnd {
  int status;
  int row = 0;
  int column = 1;
  bool eraseBelow = true;
};

// The five operations through which the program draws and reads keys: a
// screen model, rendered to the terminal only when the program waits.
class Console {
 public:
  // Checks the terminal's size at once: a terminal smaller than 80x25 shows
  // a notice instead of frames until it is large enough.
  Console(TerminalIo& io, const TerminalTraits& traits);
  // For a terminal known only by its colours: traits that hold anywhere.
  Console(TerminalIo& io, ColorMode mode) : Console(io, TerminalTraits{mode}) {}

  void Locate(int row, int column);
  void SetColor(int foreground, int background);
  void SetColor(int foreground, int background, int border);
  void Write(std::string_view text);
  void Clear();

  // The oldest waiting key, or "" at once when none waits. A caller that
  // polls again without drawing in between is waiting: the frame is then
  // sent and the console sleeps until input, a signal or the Esc delay.
  // Throws ProgramEnd when a signal from outside ends the program (128 +
  // the signal) or the terminal goes away (129, as for SIGHUP).
  std::string PollKey();

  // Where the terminal's hidden cursor rests while the program waits for a
  // key, for braille displays and screen readers. 0 means the model's cursor.
  void SetAttention(int row, int column);

  // Sends what the terminal does not show yet, with the terminal's cursor
  // where `end` leaves it (under the too-small notice: on the line after
  // it) and every blank in its foreground too: the last frame before the
  // program ends.
  void Finish(const ProgramEnd& end);

  const Screen& screen() const { return screen_; }
  // Takes `model` as what the program has drawn: for a copy of a program
  // driven with no terminal, which goes on from the screen it copies.
  void Adopt(const Screen& model) {
    screen_ = model;
    drawn_ = true;
  }

 private:
  void Handle(const TerminalEvent& event);
  void CheckSize();
  void SendFrame();
  void Send(int cursorRow, int cursorColumn, bool last = false);

  TerminalIo& io_;
  Screen screen_;
  Renderer renderer_;
  KeyDecoder decoder_;
  int attentionRow_ = 0;
  int attentionColumn_ = 0;
  bool drawn_ = false;          // the model changed since the last PollKey
  bool lastPollEmpty_ = false;  // the last PollKey found no key
  bool keyboardPushed_ = false;
  TerminalSize tooSmall_;       // the size while smaller than 80x25, else 0x0
  bool noticeShown_ = false;    // the notice for tooSmall_ is on the terminal
  bool clearFirst_ = false;     // a notice was shown: clear it before the next frame
};

}  // namespace qel
