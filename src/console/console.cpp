#include "console/console.h"

#include <algorithm>

namespace qel {
namespace {

// Opens the synchronized update that the frame after it closes, so the
// terminal never shows the cleared screen alone.
constexpr std::string_view ClearTerminal = "\x1b[?2026h\x1b[0m\x1b[H\x1b[2J";

// The notice takes two rows; the line after it, scrolling if there is none,
// and the rest of the screen erased in the terminal's own colours.
constexpr std::string_view BelowNotice = "\x1b[0m\x1b[2;1H\n\x1b[J";

// The colours reset and the screen erased from the cursor on.
constexpr std::string_view EraseBelow = "\x1b[0m\x1b[J";

std::string Cup(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// After a screen the program cleared whole, a terminal larger than 80x25
// still shows what was there before the program started outside its cells:
// the columns right of them and the rows below are erased in the
// terminal's own colours, as every other end erases the shell's rows, and
// the cursor goes back to (row, column). Nothing where the size is unknown:
// a move past the edge would stop on the program's own cells.
std::string EraseOutsideScreen(TerminalSize size, int row, int column) {
  if (size.columns <= ScreenColumns && size.rows <= ScreenRows) return {};
  std::string bytes = "\x1b[0m";
  if (size.columns > ScreenColumns) {
    for (int r = 1; r <= ScreenRows; ++r) bytes += Cup(r, ScreenColumns + 1) + "\x1b[K";
  }
  if (size.rows > ScreenRows) bytes += Cup(ScreenRows + 1, 1) + "\x1b[J";
  return bytes + Cup(row, column);
}

std::string Notice(TerminalSize size) {
  // Two short lines: autowrap is off, and a narrow terminal would cut one long line.
  return std::string(ClearTerminal) + "qel-reader needs an 80x25 terminal;\x1b[2;1Hthis one is " +
         std::to_string(size.columns) + "x" + std::to_string(size.rows) + ".\x1b[?2026l";
}

}  // namespace

Console::Console(TerminalIo& io, const TerminalTraits& traits) : io_(io), renderer_(traits) { CheckSize(); }

void Console::Locate(int row, int column) {
  screen_.Locate(row, column);
  drawn_ = true;
}

void Console::SetColor(int foreground, int background) {
  screen_.SetColor(foreground, background);
  drawn_ = true;
}

void Console::SetColor(int foreground, int background, int border) {
  screen_.SetColor(foreground, background, border);
  drawn_ = true;
}

void Console::Write(std::string_view text) {
  screen_.Write(text);
  drawn_ = true;
}

void Console::Clear() {
  screen_.Clear();
  drawn_ = true;
}

std::string Console::PollKey() {
  bool waiting = lastPollEmpty_ && !drawn_;
  drawn_ = false;
  std::string key = decoder_.Next(io_.NowMs());
  if (key.empty() && !waiting) {
    Handle(io_.Wait(0));
    key = decoder_.Next(io_.NowMs());
    if (key.empty()) SendFrame();
  } else if (key.empty()) {
    SendFrame();
    Handle(io_.Wait(decoder_.MsUntilDecided(io_.NowMs())));
    key = decoder_.Next(io_.NowMs());
  }
  lastPollEmpty_ = key.empty();
  return key;
}

void Console::SetAttention(int row, int column) {
  attentionRow_ = row == 0 ? 0 : std::clamp(row, 1, ScreenRows);
  attentionColumn_ = std::clamp(column, 1, ScreenColumns);
}

void Console::Finish(const ProgramEnd& end) {
  if (tooSmall_.rows != 0) {
    Send(1, 1, true);  // the notice, where a resize has just spoilt it
    io_.Write(BelowNotice);
  } else if (end.row == 0) {
    Send(ScreenRows, 1, true);
    // The row the line feed brings in is the shell's: in its colours, also
    // where a terminal fills it in the current background. So are the rows
    // below it on a terminal taller than 25.
    io_.Write("\x1b[0m\n\x1b[J");
  } else {
    Send(end.row, end.column, true);
    const std::string erase =
        end.eraseBelow ? std::string(EraseBelow) : EraseOutsideScreen(io_.Size(), end.row, end.column);
    if (!erase.empty()) io_.Write(erase);
  }
}

void Console::SendFrame() {
  if (attentionRow_ != 0) return Send(attentionRow_, attentionColumn_);
  Send(screen_.CursorRow(), std::min(screen_.CursorColumn(), ScreenColumns));
}

void Console::Send(int cursorRow, int cursorColumn, bool last) {
  if (tooSmall_.rows != 0) {
    if (!noticeShown_) io_.Write(Notice(tooSmall_));
    noticeShown_ = true;
    clearFirst_ = true;
    return;
  }
  std::string frame = last ? renderer_.LastFrame(screen_, cursorRow, cursorColumn)
                           : renderer_.Frame(screen_, cursorRow, cursorColumn);
  if (clearFirst_) frame.insert(0, ClearTerminal);
  clearFirst_ = false;
  if (!frame.empty()) io_.Write(frame);
}

void Console::Handle(const TerminalEvent& event) {
  using Kind = TerminalEvent::Kind;
  switch (event.kind) {
    case Kind::Input:
      decoder_.Feed(event.bytes, io_.NowMs());
      if (!keyboardPushed_ && decoder_.KeyboardProtocol() == KeyDecoder::Protocol::Supported) {
        io_.PushKeyboardProtocol();
        keyboardPushed_ = true;
      }
      break;
    case Kind::Resized:
    case Kind::Resumed:
      // What the terminal shows may have moved or gone: paint it all again.
      renderer_.Invalidate();
      CheckSize();
      break;
    case Kind::Signalled:
      throw ProgramEnd{128 + event.signal};
    case Kind::HungUp:
      throw ProgramEnd{129};
    case Kind::Timeout:
      break;
  }
}

// A terminal that reports no size (0) is taken to be large enough.
void Console::CheckSize() {
  TerminalSize size = io_.Size();
  bool small = size.rows > 0 && size.columns > 0 && (size.rows < ScreenRows || size.columns < ScreenColumns);
  tooSmall_ = small ? size : TerminalSize{};
  noticeShown_ = false;  // a resize or a resume may have spoilt it
}

}  // namespace qel
