#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/cp437.h"
#include "console/screen.h"

namespace qel {

// A terminal emulated by libvterm, to check what our bytes really draw.
// Colours read back as PC colour numbers from both the 16-colour codes and
// VGA RGB. libvterm's own default colours are set to values outside the PC
// palette, so a cell drawn in the terminal's defaults reads as -1 and never
// passes for a PC colour. libvterm 0.1.4 ignores CSI ? 2026 h/l and erases
// (ECH) in the current colours, as a terminal with BCE does. What libvterm
// answers to queries it is fed (device attributes, cursor position...) is
// kept for TakeAnswers.
class VtermEmulator {
 public:
  struct CellView {
    char32_t ch = U' ';   // an erased cell reads as a blank
    int foreground = -1;  // PC colour 0-15; -1: the terminal's default or no PC colour
    int background = -1;
    bool blink = false;
    bool decorated = false;  // bold, underline, italic, reverse, strike or another font
  };

  VtermEmulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    VTermColor foreground;
    VTermColor background;
    vterm_color_rgb(&foreground, 1, 2, 3);
    vterm_color_rgb(&background, 4, 5, 6);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &foreground, &background);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &OnOutput, this);
  }
  ~VtermEmulator() { vterm_free(vt_); }
  VtermEmulator(const VtermEmulator&) = delete;
  VtermEmulator& operator=(const VtermEmulator&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // What the terminal has answered since the last call, in order.
  std::string TakeAnswers() { return std::exchange(answers_, {}); }

  // 1-based.
  CellView CellAt(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    CellView view;
    if (cell.chars[0] != 0) view.ch = cell.chars[0];
    view.foreground = PcColor(cell.fg);
    view.background = PcColor(cell.bg);
    view.blink = cell.attrs.blink;
    const VTermScreenCellAttrs& a = cell.attrs;
    view.decorated = a.bold || a.underline || a.italic || a.reverse || a.strike || a.font;
    return view;
  }

  int CursorRow() const { return Cursor().row + 1; }
  int CursorColumn() const { return Cursor().col + 1; }
  bool CursorVisible() const { return cursorVisible_; }
  int Bells() const { return bells_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // One row as UTF-8.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) AppendUtf8(text, CellAt(row, column).ch);
    return text;
  }

  // The terminal window changed size.
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  // Every row as UTF-8, joined by '\n', like Screen::Text().
  std::string Text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
      if (row > 1) text += '\n';
      for (int column = 1; column <= columns_; ++column) AppendUtf8(text, CellAt(row, column).ch);
    }
    return text;
  }

  // The first cells of the top-left 80x25 that do not show what the model's
  // known cells hold, or "" when all do. A blank shows no foreground, so
  // blanks compare by background only; no cell may show any decoration.
  // Cells from (untilRow, untilColumn) on, in reading order, are left out:
  // an end that erases below the shell's prompt leaves them to the shell.
  std::string DifferencesFrom(const Screen& model, int untilRow = ScreenRows + 1, int untilColumn = 1) const {
    std::string report;
    int count = 0;
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        if (row > untilRow || (row == untilRow && column >= untilColumn)) return Summed(report, count);
        const Cell& cell = model.At(row, column);
        if (!cell.known || Shows(CellAt(row, column), cell)) continue;
        if (++count <= kReported) report += Describe(row, column, cell);
      }
    }
    return Summed(report, count);
  }

  // The cells from (row, column) to the end of the top-left 80x25 that are
  // not blanks in the terminal's own colours, or "" when none.
  std::string NotErasedFrom(int fromRow, int fromColumn) const {
    std::string report;
    int count = 0;
    for (int row = fromRow; row <= ScreenRows; ++row) {
      for (int column = row == fromRow ? fromColumn : 1; column <= ScreenColumns; ++column) {
        const CellView view = CellAt(row, column);
        if (view.ch == U' ' && view.background == -1 && !view.decorated) continue;
        if (++count <= kReported) {
          report += "(" + std::to_string(row) + "," + std::to_string(column) + ") shows " + Show(view) + "\n";
        }
      }
    }
    return Summed(report, count);
  }

 private:
  static constexpr int kReported = 5;

  static std::string Summed(std::string report, int count) {
    if (count > kReported) report += "... " + std::to_string(count) + " cells differ\n";
    return report;
  }

  static bool Shows(const CellView& view, const Cell& cell) {
    const CellView want = Expected(cell);
    if (view.ch != want.ch || view.background != want.background || view.decorated) return false;
    return want.ch == U' ' || (view.foreground == want.foreground && view.blink == want.blink);
  }

  static CellView Expected(const Cell& cell) {
    return {Cp437ToUnicode(cell.ch), cell.foreground & 15, cell.background & 7, cell.foreground >= 16};
  }

  std::string Describe(int row, int column, const Cell& cell) const {
    return "(" + std::to_string(row) + "," + std::to_string(column) + ") shows " +
           Show(CellAt(row, column)) + ", the model has " + Show(Expected(cell)) + "\n";
  }

  static std::string Show(const CellView& view) {
    std::string s = "'";
    AppendUtf8(s, view.ch);
    s += "' " + std::to_string(view.foreground) + " on " + std::to_string(view.background);
    if (view.blink) s += " blinking";
    if (view.decorated) s += " decorated";
    return s;
  }

  // ANSI colour index to PC number, and the VGA palette in PC order.
  static constexpr std::array<int, 16> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  static constexpr std::array<std::uint32_t, 16> kVga = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

  static int PcColor(const VTermColor& color) {
    if (color.type & VTERM_COLOR_DEFAULT_MASK) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx < 16 ? kAnsiToPc[color.indexed.idx] : -1;
    const std::uint32_t rgb = (color.rgb.red << 16) | (color.rgb.green << 8) | color.rgb.blue;
    for (int pc = 0; pc < 16; ++pc) {
      if (kVga[pc] == rgb) return pc;
    }
    return -1;
  }

  static void AppendUtf8(std::string& s, char32_t ch) {
    auto put = [&s](std::uint32_t byte) { s += static_cast<char>(byte); };
    if (ch < 0x80) {
      put(ch);
    } else if (ch < 0x800) {
      put(0xC0 | (ch >> 6));
      put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
      put(0xE0 | (ch >> 12));
      put(0x80 | ((ch >> 6) & 0x3F));
      put(0x80 | (ch & 0x3F));
    } else {
      put(0xF0 | (ch >> 18));
      put(0x80 | ((ch >> 12) & 0x3F));
      put(0x80 | ((ch >> 6) & 0x3F));
      put(0x80 | (ch & 0x3F));
    }
  }

  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<VtermEmulator*>(user)->answers_.append(bytes, length);
  }

  static int OnBell(void* user) {
    ++static_cast<VtermEmulator*>(user)->bells_;
    return 1;
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermEmulator*>(user)->cursorVisible_ = value->boolean;
    return 1;
  }

  static constexpr VTermScreenCallbacks kCallbacks = {
      nullptr, nullptr, nullptr, &OnTermProp, &OnBell, nullptr, nullptr, nullptr};

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  int bells_ = 0;
  bool cursorVisible_ = true;
  std::string answers_;
};

}  // namespace qel
