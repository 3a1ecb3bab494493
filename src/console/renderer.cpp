#include "console/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "console/cp437.h"
#include "console/palette.h"

namespace qel {
namespace {

constexpr int kCells = ScreenRows * ScreenColumns;
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";
// Enough for a typical frame; a full repaint grows the string once or twice.
constexpr std::size_t kFrameReserve = 4096;

// One SGR parameter, such as "94" or "48;2;0;0;170", made at compile time.
struct Param {
  std::array<char, 20> text{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {text.data(), size}; }
};

constexpr Param MakeParam(std::initializer_list<int> numbers) {
  Param p;
  for (int n : numbers) {
    if (p.size > 0) p.text[p.size++] = ';';
    char digits[3];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) p.text[p.size++] = digits[--count];
  }
  return p;
}

constexpr Param ForegroundParam(ColorMode mode, const PcColor& c) {
  if (mode == ColorMode::TrueColor) return MakeParam({38, 2, c.red, c.green, c.blue});
  return MakeParam({AnsiForegroundCode(c)});
}

constexpr Param BackgroundParam(ColorMode mode, const PcColor& c) {
  if (mode == ColorMode::TrueColor) return MakeParam({48, 2, c.red, c.green, c.blue});
  return MakeParam({AnsiBackgroundCode(c)});
}

template <typename Make>
constexpr std::array<std::array<Param, 16>, 2> ParamTable(Make make) {
  std::array<std::array<Param, 16>, 2> table{};
  for (int pc = 0; pc < 16; ++pc) {
    table[0][pc] = make(ColorMode::Ansi16, PcPalette[pc]);
    table[1][pc] = make(ColorMode::TrueColor, PcPalette[pc]);
  }
  return table;
}

constexpr auto kForeground = ParamTable(ForegroundParam);
constexpr auto kBackground = ParamTable(BackgroundParam);

std::string_view Foreground(ColorMode mode, int pc) {
  return kForeground[mode == ColorMode::TrueColor][pc].view();
}
std::string_view Background(ColorMode mode, int pc) {
  return kBackground[mode == ColorMode::TrueColor][pc].view();
}

const Cell& ModelCell(const Screen& model, int index) {
  return model.At(index / ScreenColumns + 1, index % ScreenColumns + 1);
}

// The foreground of a blank whose foreground does not count.
constexpr std::uint8_t kUnseen = 0xff;

bool IsBlank(const Cell& look) { return look.ch == ' '; }

void AppendNumber(std::string& out, int n) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// CSI n <final>, the count left out when it is 1.
void AppendCounted(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

std::string Cup(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1 || column != 1) AppendNumber(s, row);
  if (column != 1) {
    s += ';';
    AppendNumber(s, column);
  }
  s += 'H';
  return s;
}

void AppendVertical(std::string& s, int from, int to) {
  if (to < from) AppendCounted(s, from - to, 'A');
  if (to > from) AppendCounted(s, to - from, 'B');
}

// fromColumn 0 is unknown: only the absolute moves (CR, CHA) serve then.
void AppendHorizontal(std::string& s, int fromColumn, int toColumn) {
  if (fromColumn == toColumn) return;
  if (toColumn == 1) {
    s += '\r';
    return;
  }
  std::string cha;
  AppendCounted(cha, toColumn, 'G');
  std::string relative;
  if (fromColumn != 0) {
    AppendCounted(relative, std::abs(toColumn - fromColumn), toColumn > fromColumn ? 'C' : 'D');
  }
  s += relative.empty() || cha.size() < relative.size() ? cha : relative;
}

// What a move costs on the line: where the tty adds a CR to each LF, that
// CR too.
std::size_t WireBytes(std::string_view move, LineFeed lineFeed) {
  if (lineFeed != LineFeed::AddsReturn) return move.size();
  return move.size() + static_cast<std::size_t>(std::count(move.begin(), move.end(), '\n'));
}

// CSI p1;p2;... m, empty parameters left out.
std::size_t SgrSize(std::initializer_list<std::string_view> params) {
  std::size_t size = 2;  // CSI, and 'm' in place of the first ';'
  for (std::string_view p : params) size += p.empty() ? 0 : p.size() + 1;
  return size;
}

void AppendSgr(std::string& out, std::initializer_list<std::string_view> params) {
  out += "\x1b[";
  bool first = true;
  for (std::string_view p : params) {
    if (p.empty()) continue;
    if (!first) out += ';';
    out += p;
    first = false;
  }
  out += 'm';
}

}  // namespace

Renderer::Renderer(const TerminalTraits& traits) : traits_(traits) {}

void Renderer::Invalidate() {
  shown_.fill(Cell{});
  cursor_ = Position{};
  pen_ = Pen{};
}

std::string Renderer::Frame(const Screen& model, int cursorRow, int cursorColumn) {
  return Paint(model, {std::clamp(cursorRow, 1, ScreenRows), std::clamp(cursorColumn, 1, ScreenColumns)});
}

std::string Renderer::LastFrame(const Screen& model, int cursorRow, int cursorColumn) {
  blanksShowForeground_ = true;
  std::string frame = Frame(model, cursorRow, cursorColumn);
  blanksShowForeground_ = false;
  return frame;
}

std::string Renderer::Paint(const Screen& model, Position finalCursor) {
  std::string out;
  out.reserve(kFrameReserve);
  out += kBeginUpdate;
  int index = NextDiffering(model, 0);
  while (index < kCells) index = NextDiffering(model, PaintFrom(model, index, finalCursor, out));
  MoveTo(model, finalCursor, out);
  SoundBells(model, out);
  if (out.size() == kBeginUpdate.size()) return {};
  out += kEndUpdate;
  return out;
}

// How a cell looks: code 0 is a blank like 32, backgrounds 8-15 show as
// 0-7, and a blank shows no foreground (but in the last frame), so cells
// that look alike compare equal and nothing invisible is ever sent.
Cell Renderer::Look(const Cell& cell) const {
  Cell look{cell.ch == 0 ? std::uint8_t{' '} : cell.ch, cell.foreground,
            static_cast<std::uint8_t>(cell.background & 7), true};
  if (look.ch == ' ' && !blanksShowForeground_) look.foreground = kUnseen;
  return look;
}

bool Renderer::Differs(const Screen& model, int index) const {
  const Cell& cell = ModelCell(model, index);
  return cell.known && Look(cell) != shown_[index];
}

int Renderer::NextDiffering(const Screen& model, int index) const {
  while (index < kCells && !Differs(model, index)) ++index;
  return index;
}

// Paints the differing cell at index, or the run of blanks it starts, and
// returns the index after what it painted.
int Renderer::PaintFrom(const Screen& model, int index, Position finalCursor, std::string& out) {
  if (!IsBlank(Look(ModelCell(model, index)))) {
    Put(model, index, out);
    return index + 1;
  }
  const int last = BlankRunEnd(model, index);
  if (EraseIsShorter(model, index, last, finalCursor)) {
    Erase(model, index, last, out);
  } else {
    for (int i = index; i <= last; ++i) {
      if (Differs(model, i)) Put(model, i, out);
    }
  }
  return last + 1;
}

// The last differing cell of the row's run of known blanks on first's
// background.
int Renderer::BlankRunEnd(const Screen& model, int first) const {
  const Cell blank = Look(ModelCell(model, first));
  const int rowEnd = (first / ScreenColumns + 1) * ScreenColumns;
  int last = first;
  for (int i = first + 1; i < rowEnd; ++i) {
    const Cell& cell = ModelCell(model, i);
    if (!cell.known || Look(cell) != blank) break;
    if (shown_[i] != blank) last = i;
  }
  return last;
}

// Only where the terminal erases in the background colour, and never for
// the last frame: what an erase does to the foreground varies.
bool Renderer::EraseIsShorter(const Screen& model, int first, int last, Position finalCursor) const {
  if (!traits_.erasesInBackground || blanksShowForeground_) return false;
  const int next = NextDiffering(model, last + 1);
  const Position target = next < kCells
                              ? Position{next / ScreenColumns + 1, next % ScreenColumns + 1}
                              : finalCursor;
  auto moveBytes = [this, &target](Position from) {
    return from == target ? 0 : WireBytes(CheapestMove(from, target), traits_.lineFeed);
  };
  const int row = first / ScreenColumns + 1;
  const int lastColumn = last % ScreenColumns + 1;
  const int count = last - first + 1;
  const Position afterWrite{row, lastColumn == ScreenColumns ? 0 : lastColumn + 1};
  std::string erase;
  AppendCounted(erase, count, 'X');
  return erase.size() + moveBytes({row, first % ScreenColumns + 1}) <
         static_cast<std::size_t>(count) + moveBytes(afterWrite);
}

// ECH: blanks the run in the current background (the terminal's bce) and
// leaves the cursor where it is. It stops at column 80 at the latest, so a
// wider terminal keeps the rest of its row.
void Renderer::Erase(const Screen& model, int first, int last, std::string& out) {
  const Cell& cell = ModelCell(model, first);
  MoveTo(model, {first / ScreenColumns + 1, first % ScreenColumns + 1}, out);
  SetPen(PenFor(model, first, last + 1), out);
  AppendCounted(out, last - first + 1, 'X');
  std::fill(shown_.begin() + first, shown_.begin() + last + 1, Look(cell));
}

void Renderer::Put(const Screen& model, int index, std::string& out) {
  const Cell& cell = ModelCell(model, index);
  const int column = index % ScreenColumns + 1;
  MoveTo(model, {index / ScreenColumns + 1, column}, out);
  SetPen(PenFor(model, index, index + 1), out);
  const Cell look = Look(cell);
  out += Cp437ToUtf8(look.ch);
  shown_[index] = look;
  // With autowrap off the cursor stays on column 80 of an 80-column
  // terminal but moves on to 81 on a wider one: only its row is known.
  cursor_.column = column == ScreenColumns ? 0 : column + 1;
}

void Renderer::MoveTo(const Screen& model, Position to, std::string& out) {
  if (cursor_ == to) return;
  const std::string move = CheapestMove(cursor_, to);
  if (RewriteBytes(model, to, WireBytes(move, traits_.lineFeed)) >= 0) {
    for (int column = cursor_.column; column < to.column; ++column) {
      out += Cp437ToUtf8(shown_[(to.row - 1) * ScreenColumns + column - 1].ch);
    }
  } else {
    out += move;
  }
  cursor_ = to;
}

// The bytes of writing again the cells between the cursor and `to` on its
// row, which the terminal already shows in the current pen; -1 when that
// cannot be done or is not shorter than limit.
int Renderer::RewriteBytes(const Screen& model, Position to, std::size_t limit) const {
  if (cursor_.row != to.row || cursor_.column == 0 || cursor_.column >= to.column) return -1;
  std::size_t bytes = 0;
  for (int column = cursor_.column; column < to.column && bytes < limit; ++column) {
    const int index = (to.row - 1) * ScreenColumns + column - 1;
    const Cell& look = shown_[index];
    if (!look.known || !ModelCell(model, index).known || Differs(model, index) || !PenFits(look)) {
      return -1;
    }
    bytes += Cp437ToUtf8(look.ch).size();
  }
  return bytes < limit ? static_cast<int>(bytes) : -1;
}

bool Renderer::PenFits(const Cell& look) const {
  if (!pen_.known() || pen_.background != look.background) return false;
  return look.foreground == kUnseen ||
         (pen_.foreground == (look.foreground & 15) && pen_.blink == (look.foreground >= 16));
}

// A blank needs only its background: it keeps the current foreground, or
// when an SGR must be sent anyway, takes that of the glyph painted right
// after it (at `next`) so that one SGR serves both.
Renderer::Pen Renderer::PenFor(const Screen& model, int index, int next) const {
  auto glyphPen = [](const Cell& cell) {
    return Pen{cell.foreground & 15, cell.background & 7, cell.foreground >= 16};
  };
  const Cell& cell = ModelCell(model, index);
  const Cell look = Look(cell);
  if (!IsBlank(look) || blanksShowForeground_) return glyphPen(cell);
  if (pen_.known() && pen_.background == look.background) return pen_;
  if (next < kCells && next % ScreenColumns != 0 && Differs(model, next)) {
    const Cell& following = ModelCell(model, next);
    const Cell followingLook = Look(following);
    if (!IsBlank(followingLook) && followingLook.background == look.background) return glyphPen(following);
  }
  if (pen_.known()) return {pen_.foreground, look.background, pen_.blink};
  return {cell.foreground & 15, look.background, false};
}

void Renderer::SetPen(const Pen& want, std::string& out) {
  if (pen_ == want) return;
  const std::string_view foreground = Foreground(traits_.colors, want.foreground);
  const std::string_view background = Background(traits_.colors, want.background);
  const std::string_view blinkOn = want.blink ? "5" : "";
  // A reset is the only safe start from an unknown state, and "0" plus both
  // colours can beat the changes alone when blinking stops ("25"). The reset
  // goes alone before 24-bit colours: mlterm ignores a 38;2 that is not the
  // first parameter.
  const bool resetAlone = traits_.colors == ColorMode::TrueColor;
  const std::size_t resetBytes = resetAlone ? SgrSize({"0"}) + SgrSize({foreground, background, blinkOn})
                                            : SgrSize({"0", foreground, background, blinkOn});
  if (pen_.known()) {
    const std::string_view fg = want.foreground != pen_.foreground ? foreground : "";
    const std::string_view bg = want.background != pen_.background ? background : "";
    const std::string_view blink = want.blink == pen_.blink ? "" : want.blink ? "5" : "25";
    if (SgrSize({fg, bg, blink}) <= resetBytes) {
      AppendSgr(out, {fg, bg, blink});
      pen_ = want;
      return;
    }
  }
  if (resetAlone) {
    AppendSgr(out, {"0"});
    AppendSgr(out, {foreground, background, blinkOn});
  } else {
    AppendSgr(out, {"0", foreground, background, blinkOn});
  }
  pen_ = want;
}

void Renderer::SoundBells(const Screen& model, std::string& out) {
  if (model.Bells() > bellsSounded_) out.append(model.Bells() - bellsSounded_, '\a');
  bellsSounded_ = model.Bells();
}

// The shortest of an absolute CUP and, from a known row, a vertical move
// (CUU/CUD) joined to a horizontal one (CR, CHA, CUF/CUB), or line feeds
// down to column 1 where the terminal's line feed is known. A line feed
// never scrolls: the rows below are the model's, and the console only
// draws on a terminal of at least 25 rows.
std::string Renderer::CheapestMove(Position from, Position to) const {
  std::string best = Cup(to.row, to.column);
  if (from.row == 0) return best;
  std::string relative;
  AppendVertical(relative, from.row, to.row);
  AppendHorizontal(relative, from.column, to.column);
  if (relative.size() < best.size()) best = std::move(relative);
  if (to.column == 1 && to.row > from.row && traits_.lineFeed != LineFeed::Unknown) {
    std::string feeds = traits_.lineFeed == LineFeed::Raw ? "\r" : "";
    feeds.append(static_cast<std::size_t>(to.row - from.row), '\n');
    if (WireBytes(feeds, traits_.lineFeed) < WireBytes(best, traits_.lineFeed)) best = std::move(feeds);
  }
  return best;
}

}  // namespace qel
