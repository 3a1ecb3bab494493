#pragma once

#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/terminal_io.h"

namespace qel {

// Thrown by the console when the program must end at once (a signal from
// outside, the terminal gone); the top level restores the terminal and
// exits with `status`. Also used by the reader's own ends.
struct ProgramEnd {
  int status;
};

// The five operations through which the program draws and reads keys: a
// screen model, rendered to the terminal only when the program waits.
class Console {
 public:
  Console(TerminalIo& io, ColorMode mode);

  void Locate(int row, int column) { screen_.Locate(row, column); }
  void SetColor(int foreground, int background) { screen_.SetColor(foreground, background); }
  void SetColor(int foreground, int background, int border) {
    screen_.SetColor(foreground, background, border);
  }
  void Write(std::string_view text) { screen_.Write(text); }
  void Clear() { screen_.Clear(); }

  // The oldest waiting key, or "" at once when none waits. A caller that
  // polls again without drawing in between is waiting: the frame is then
  // sent and the console sleeps until input, a signal or the Esc delay.
  std::string PollKey();

  // Where the terminal's hidden cursor rests while the program waits for a
  // key, for braille displays and screen readers. 0 means the model's cursor.
  void SetAttention(int row, int column);

  // Sends what the terminal does not show yet, with the terminal's cursor
  // at the model's cursor: the last frame before the program ends.
  void Finish();

  const Screen& screen() const { return screen_; }

 private:
  TerminalIo& io_;
  Screen screen_;
  Renderer renderer_;
  KeyDecoder decoder_;
  int attentionRow_ = 0;
  int attentionColumn_ = 0;
};

}  // namespace qel
