// The figures of the design, measured side by side on an 80x25
// pseudo-terminal: qel-reader on a 15-entry issue whose articles are one
// 10 MB text, and less on the same text. Prints one table.
//   pty_bench [LESS]   LESS: the pager to compare with, by default "less"
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "least_bytes.h"
#include "pty_session.h"
#include "sample_issue.h"

namespace qel::bench {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

const std::string PagingPrompt = "ESC to abort, Any key for Next Screen";
const std::string FinishPrompt = "File Finished -- Hit Any Key";
// The synchronized-update end mark; its arrival is taken as the end of a frame.
const std::string FrameEnd = "\x1b[?2026l";

// One table line, every column already formatted as text.
struct Row {
  std::string figure, ours, peer, ratio, target;
};

// Resident memory at its peak and private dirty memory, in kB.
struct Memory {
  long peakKb = 0, dirtyKb = 0;
};

Memory MemoryOf(const PtySession& p) { return {p.MemoryKb("VmHWM"), p.PrivateDirtyKb()}; }

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A peer of zero or below gives "-" instead of a division.
std::string Ratio(double ours, double peer) { return peer > 0 ? Fixed(ours / peer, 2) : "-"; }

// Takes the upper middle for an even count (the sixth of ten); values must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Bench {
 public:
  Bench(std::string less, const std::string& article)
      : less_(std::move(less)), fullPages_(Count(article, "\r\n") / 21) {
    dir_.Write("NEWS0001.QEL", SampleIssue(article));
    // less gets the text before the end marker with every CR removed; rfind finds the marker that
    // LongArticle appends last.
    std::string text = article.substr(0, article.rfind("###"));
    // The search resumes at the same index, because erasing shifts the next character into it.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) text.erase(at, 1);
    dir_.Write("article.txt", text);
  }

  // Print must come last, since it reads the figures the other steps store; Menu puts its
  // start-time row at the head of the table.
  void Run() {
    Menu();
    Pages();
    Reading();
    EscToExit();
    ErrorScreenEnd();
    MeasureLess();
    Print();
  }

 private:
  // TERM=xterm-256color, whose terminfo says bce: runs of blanks are
  // erased. TERM=screen says no bce: they are written.
  PtySession StartReader(const std::string& term = "xterm-256color", PtySession::Options options = {}) const {
    // Any TERM already in the options is dropped, so the child sees exactly the one given.
    std::erase_if(options.env, [](const std::string& entry) { return entry.starts_with("TERM="); });
    options.env.push_back("TERM=" + term);
    return PtySession(dir_, options);
  }

  // less pages 21 lines at a time, as the reader does.
  PtySession StartLess() const {
    PtySession::Options options;
    options.program = less_;
    // -z21 makes less scroll 21 lines at a time, so its page turns match the reader's.
    options.arguments = {"-z21", "article.txt"};
    // LESSHISTFILE=- keeps less from reading or writing a history file during the run.
    options.env = {"TERM=xterm-256color", "LESSHISTFILE=-", "PATH=/usr/bin:/bin"};
    return PtySession(dir_, options);
  }

  // Waits for one more frame than the output held when `before` was taken.
  static bool NextFrame(PtySession& p, std::size_t before) {
    // Only output after `before` is searched, so frame ends already counted do not satisfy the
    // wait.
    return p.WaitFor([&](const VtermEmulator&) { return Count(p.output().substr(before), FrameEnd) > 0; }, 10s);
  }

  static bool MenuShown(const PtySession& p) {
    // The title alone could come from a partly written first frame; the frame end shows that frame
    // is complete.
    return p.screen().Row(1).find("Q.E.L. Newsletter") != std::string::npos && p.output().find(FrameEnd) != std::string::npos;
  }

  static void WaitForMenu(PtySession& p) {
    p.WaitFor([&](const VtermEmulator&) { return MenuShown(p); }, 10s);
  }

  static double IdleCpuMs(PtySession& p) {
    const auto cpu = p.Cpu();
    // The predicate never holds, so this waits out the whole 10 s, and the CPU difference is what
    // the program used while idle.
    p.WaitFor([](const VtermEmulator&) { return false; }, 10s);
    return Ms(p.Cpu() - cpu).count();
  }

  // Bytes, least bytes and CPU of `turns` changes made by `key`, each
  // waited for by `done`.
  struct Change {
    double bytes = 0, least = 0, cpuMs = 0;
    // Part of bytes, so bytes - marks is what a pager without marks would be compared on.
    double marks = 0;  // of bytes: the update marks and the cursor's parking
  };

  // The bytes of a frame's update marks and of the move that ends it (the
  // cursor parked for braille displays): what less does not send.
  static double MarkBytes(const std::string& out) {
    double bytes = 0;
    for (std::size_t end = out.find(FrameEnd); end != std::string::npos; end = out.find(FrameEnd, end + 1)) {
      // Counts both marks: the begin mark "\x1b[?2026h" and the end mark are each 8 bytes long.
      bytes += 2 * static_cast<double>(FrameEnd.size());
      std::size_t at = end;
      for (;;) {
        // Steps back over CR and LF, then over CSI cursor moves, so everything between the
        // earliest of them and the end mark counts as parking.
        if (at > 0 && (out[at - 1] == '\r' || out[at - 1] == '\n')) {
          --at;
          continue;
        }
        // The ESC must sit at least two bytes before the final letter; the letter must be one of
        // H, G, C, D, A or B, with only digits and semicolons between "\x1b[" and it. For
        // "\x1b[25;80H\x1b[?2026l" this gives 16 + 8 = 24 bytes.
        const std::size_t csi = at < 3 ? std::string::npos : out.rfind("\x1b[", at - 2);
        if (csi == std::string::npos || std::string("HGCDAB").find(out[at - 1]) == std::string::npos ||
            out.find_first_not_of("0123456789;", csi + 2) != at - 1) {
          break;
        }
        at = csi;
      }
      bytes += static_cast<double>(end - at);
    }
    return bytes;
  }
  template <typename Done>
  static Change Measure(PtySession& p, const std::string& key, int turns, Done done) {
    Change total;
    for (int i = 0; i < turns; ++i) {
      // The screen, output size and CPU are all taken before the key, so each turn measures only
      // what that key caused.
      const Shown before = Snap(p.screen());
      const std::size_t start = p.output().size();
      const auto cpu = p.Cpu();
      p.Send(key);
      done(p, start);
      // The 30 ms settle comes before counting, so output that follows the frame end falls in this
      // turn and not in the next.
      p.Settle(30ms);
      total.bytes += static_cast<double>(p.output().size() - start);
      total.marks += MarkBytes(p.output().substr(start));
      // The bound is computed from the emulated screens before and after, so it covers exactly the
      // change that was made.
      total.least += static_cast<double>(LeastBytes(before, Snap(p.screen())));
      total.cpuMs += Ms(p.Cpu() - cpu).count();
    }
    // Averages per turn; turns must be above zero.
    return {total.bytes / turns, total.least / turns, total.cpuMs / turns, total.marks / turns};
  }

  void Menu() {
    std::vector<double> starts;
    // Fifteen fresh starts give the median start time; only the first run also measures frames,
    // moves, idle CPU and memory.
    for (int run = 0; run < 15; ++run) {
      PtySession p = StartReader();
      WaitForMenu(p);
      starts.push_back(Ms(PtySession::Clock::now() - p.started()).count());
      if (run > 0) continue;
      const VtermEmulator blank(ScreenRows, ScreenColumns);
      const double first = FirstFrameBytes(p);
      // The bound for the first frame is the cost of going from a blank 80x25 screen to the menu
      // as drawn.
      const double least = static_cast<double>(LeastBytes(Snap(blank), Snap(p.screen())));
      firstBce_ = first;
      rows_.push_back({"first menu frame (bytes)", Fixed(first, 0), Fixed(least, 0) + " least", Ratio(first, least), "-"});
      // Fourteen presses of Down (CSI B), each waited for until its frame ends.
      const Change move = Measure(p, "\x1b[B", 14, [](PtySession& q, std::size_t at) { NextFrame(q, at); });
      rows_.push_back({"highlight move (bytes)", Fixed(move.bytes, 0), Fixed(move.least, 0) + " least",
                       Ratio(move.bytes, move.least), "<= 1.25"});
      rows_.push_back({"highlight move (CPU ms)", Fixed(move.cpuMs, 3), "-", "-", "< 1"});
      rows_.push_back({"idle in the menu, 10 s (CPU ms)", Fixed(IdleCpuMs(p), 3), "-", "-", "< 1"});
      menu_ = MemoryOf(p);
      p.Send("\x1b");
      p.WaitExit(5s);
    }
    // Measured last but inserted first, so it heads the table.
    rows_.insert(rows_.begin(), {"start to first full menu frame (ms, median)", Fixed(Median(starts), 2), "-", "-", "< 5"});
    PtySession screen = StartReader("screen");
    WaitForMenu(screen);
    // Under TERM=screen, without bce, blank runs are written out, so this is compared with the
    // xterm-256color first frame.
    firstNoBce_ = FirstFrameBytes(screen);
  }

  static double FirstFrameBytes(const PtySession& p) {
    const std::size_t begin = p.output().find("\x1b[?2026h");
    // From the first begin mark to the end of the first end mark, which is the whole first frame
    // including both marks.
    return static_cast<double>(p.output().find(FrameEnd) + FrameEnd.size() - begin);
  }

  static Change PageTurns(PtySession& p) {
    WaitForMenu(p);
    const std::size_t at = p.output().size();
    // Enter opens the highlighted first article; its frame and a settle come before the ten page
    // turns are measured.
    p.Send("\r");
    NextFrame(p, at);
    p.Settle(30ms);
    return Measure(p, " ", 10, [](PtySession& q, std::size_t start) { NextFrame(q, start); });
  }

  void Pages() {
    PtySession p = StartReader();
    turn_ = PageTurns(p);
    idlePageMs_ = IdleCpuMs(p);
    article_ = MemoryOf(p);
    PtySession screen = StartReader("screen");
    // Only the byte count of the TERM=screen turns is kept.
    turnNoBce_ = PageTurns(screen).bytes;
  }

  void Reading() {
    PtySession p = StartReader();
    WaitForMenu(p);
    const auto cpu = p.Cpu();
    const auto start = PtySession::Clock::now();
    // One Enter, then a space for each full page: 50 lines give the keys "\r" plus 2 spaces.
    std::string keys(fullPages_ + 1, ' ');  // Enter, then a key for every page break
    keys[0] = '\r';
    p.Send(keys);
    // The finish prompt on row 25 marks the end of the article; up to 300 s is allowed for writing
    // every page.
    p.WaitForText(25, FinishPrompt, 300s);
    readMs_ = Ms(PtySession::Clock::now() - start).count();
    readCpuMs_ = Ms(p.Cpu() - cpu).count();
    read_ = MemoryOf(p);
  }

  static double EscMs(PtySession& p, const std::string& esc) {
    WaitForMenu(p);
    // Settling first keeps leftover start-up output out of the Esc timing.
    p.Settle(30ms);
    const auto start = PtySession::Clock::now();
    p.Send(esc);
    p.WaitExit(5s);
    return Ms(PtySession::Clock::now() - start).count();
  }

  void EscToExit() {
    std::vector<double> bare, protocol;
    for (int run = 0; run < 10; ++run) {
      PtySession p = StartReader();
      bare.push_back(EscMs(p, "\x1b"));
      PtySession::Options options;
      options.keyboardProtocol = true;
      PtySession q = StartReader("xterm-256color", options);
      // With the keyboard protocol, the key is not sent until the reader has asked for it with CSI
      // > 1 u; Esc is then sent in that protocol's form, CSI 27 u.
      q.WaitFor([&](const VtermEmulator&) { return q.output().find("\x1b[>1u") != std::string::npos; }, 10s);
      protocol.push_back(EscMs(q, "\x1b[27u"));
    }
    escMs_ = Median(bare);
    escProtocolMs_ = Median(protocol);
  }

  // From the start to the program reaped, in a directory with no issue: the
  // error screen at once, then the wait for the terminal's answer to the
  // query sent at start.
  static double ErrorEndMs(const TempDir& empty, std::optional<std::chrono::milliseconds> answerAfter) {
    PtySession::Options options;
    options.answerAfter = answerAfter;
    PtySession p(empty, options);
    p.WaitExit(5s);
    return Ms(PtySession::Clock::now() - p.started()).count();
  }

  void ErrorScreenEnd() {
    const TempDir empty;
    std::vector<double> atOnce, after30, never;
    for (int run = 0; run < 10; ++run) {
      atOnce.push_back(ErrorEndMs(empty, 0ms));
      after30.push_back(ErrorEndMs(empty, 30ms));
      // Only three no-answer runs are taken, since each can last as long as the reader waits for
      // an answer.
      if (run < 3) never.push_back(ErrorEndMs(empty, std::nullopt));
    }
    errorEndMs_ = Median(atOnce);
    errorEnd30Ms_ = Median(after30);
    errorEndNeverMs_ = Median(never);
  }

  void MeasureLess() {
    PtySession p = StartLess();
    const auto prompt = [](PtySession& q, std::size_t start) {
      // less's prompt is ":" followed by an erase to the end of the line; only output after the
      // key is searched.
      q.WaitFor([&](const VtermEmulator&) { return q.output().find(":\x1b[K", start) != std::string::npos; }, 10s);
    };
    // The file name on row 25 marks less's first full screen.
    p.WaitForText(25, "article.txt", 10s);
    lessStartMs_ = Ms(PtySession::Clock::now() - p.started()).count();
    p.Settle(30ms);
    lessFirst_ = MemoryOf(p);
    lessTurn_ = Measure(p, " ", 10, prompt);
    const auto cpu = p.Cpu();
    const auto start = PtySession::Clock::now();
    const std::size_t at = p.output().size();
    p.Send("G");
    // G makes less read to the end of the file; "(END)" is looked for only in output after the
    // key.
    p.WaitFor([&](const VtermEmulator&) { return p.output().find("(END)", at) != std::string::npos; }, 300s);
    lessReadMs_ = Ms(PtySession::Clock::now() - start).count();
    lessReadCpuMs_ = Ms(p.Cpu() - cpu).count();
    lessEnd_ = MemoryOf(p);
    p.Send("q");
    p.WaitExit(5s);
  }

  // The reader's peak resident and private dirty memory beside less's: in
  // the menu and in an article beside less's first screen, after the long
  // article beside less after G.
  void MemoryRows(const std::string& where, const Memory& ours, const Memory& less, const std::string& peer) {
    // Converts both values so the common Ratio, with its "-" for a zero peer, applies.
    const auto ratio = [](long a, long b) { return Ratio(static_cast<double>(a), static_cast<double>(b)); };
    rows_.push_back({"peak memory " + where + " (kB)", std::to_string(ours.peakKb),
                     std::to_string(less.peakKb) + peer, ratio(ours.peakKb, less.peakKb), "<= 1.25"});
    rows_.push_back({"  private dirty " + where + " (kB)", std::to_string(ours.dirtyKb),
                     std::to_string(less.dirtyKb) + peer, ratio(ours.dirtyKb, less.dirtyKb), "<= 1"});
  }

  void Print() {
    rows_.push_back({"page turn (bytes)", Fixed(turn_.bytes, 0), Fixed(turn_.least, 0) + " least",
                     Ratio(turn_.bytes, turn_.least), "<= 1.25"});
    // Dividing by 21, the lines in a page, gives bytes per line for both programs.
    rows_.push_back({"page turn, bytes a line, against less -z21", Fixed(turn_.bytes / 21, 1),
                     Fixed(lessTurn_.bytes / 21, 1) + " less", Ratio(turn_.bytes, lessTurn_.bytes), "<= 1"});
    // Without the update marks and the cursor parking, which less does not send.
    rows_.push_back({"  the same, less the marks and the parking", Fixed((turn_.bytes - turn_.marks) / 21, 1),
                     Fixed(lessTurn_.bytes / 21, 1) + " less", Ratio(turn_.bytes - turn_.marks, lessTurn_.bytes), "-"});
    rows_.push_back({"page turn (CPU ms) against less -z21", Fixed(turn_.cpuMs, 3), Fixed(lessTurn_.cpuMs, 3) + " less",
                     Ratio(turn_.cpuMs, lessTurn_.cpuMs), "-"});
    rows_.push_back({"first menu frame (bytes), TERM=screen", Fixed(firstNoBce_, 0),
                     Fixed(firstBce_, 0) + " with bce", Ratio(firstNoBce_, firstBce_), "-"});
    rows_.push_back({"page turn (bytes), TERM=screen", Fixed(turnNoBce_, 0), Fixed(turn_.bytes, 0) + " with bce",
                     Ratio(turnNoBce_, turn_.bytes), "-"});
    rows_.push_back({"idle at a page break, 10 s (CPU ms)", Fixed(idlePageMs_, 3), "-", "-", "< 1"});
    rows_.push_back({"Esc to exit, legacy keys (ms, median)", Fixed(escMs_, 1), "-", "-", "< 50"});
    rows_.push_back({"Esc to exit, keyboard protocol (ms, median)", Fixed(escProtocolMs_, 1), "-", "-", "instant"});
    rows_.push_back({"error screen at start to exit (ms, median)", Fixed(errorEndMs_, 1), "-", "-", "< 10"});
    rows_.push_back({"  the same, answer after 30 ms (ms, median)", Fixed(errorEnd30Ms_, 1), "-", "-", "< 40"});
    rows_.push_back({"  the same, no answer ever (ms, median)", Fixed(errorEndNeverMs_, 1), "500 bound", "-", "-"});
    rows_.push_back({"reading the 10 MB article to its end (ms)", Fixed(readMs_, 0),
                     Fixed(lessReadMs_, 0) + " less G", Ratio(readMs_, lessReadMs_), "-"});
    rows_.push_back({"  the same, CPU (ms)", Fixed(readCpuMs_, 0), Fixed(lessReadCpuMs_, 0) + " less G",
                     Ratio(readCpuMs_, lessReadCpuMs_), "-"});
    MemoryRows("in the menu", menu_, lessFirst_, " less");
    MemoryRows("in an article", article_, lessFirst_, " less");
    MemoryRows("after the 10 MB article", read_, lessEnd_, " less G");
    rows_.push_back({"less: start to first full screen (ms)", Fixed(lessStartMs_, 2), "-", "-", "-"});

    // The column widths plus two spaces give the dash counts of the rule below: 44 + 2 = 46, and
    // 10 + 2 = 12.
    std::printf("| %-44s | %10s | %16s | %6s | %8s |\n", "figure", "qel-reader", "bound or peer", "ratio", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
                std::string(18, '-').c_str(), std::string(8, '-').c_str(), std::string(10, '-').c_str());
    for (const Row& r : rows_) {
      std::printf("| %-44s | %10s | %16s | %6s | %8s |\n", r.figure.c_str(), r.ours.c_str(), r.peer.c_str(),
                  r.ratio.c_str(), r.target.c_str());
    }
  }

  std::string less_;
  TempDir dir_;
  std::size_t fullPages_;
  std::vector<Row> rows_;
  Change turn_, lessTurn_;
  double firstBce_ = 0, firstNoBce_ = 0, turnNoBce_ = 0;
  double idlePageMs_ = 0, readMs_ = 0, readCpuMs_ = 0, escMs_ = 0, escProtocolMs_ = 0;
  double errorEndMs_ = 0, errorEnd30Ms_ = 0, errorEndNeverMs_ = 0;
  double lessStartMs_ = 0, lessReadMs_ = 0, lessReadCpuMs_ = 0;
  Memory menu_, article_, read_, lessFirst_, lessEnd_;
};

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) {
  // A program just linked has pages in the page cache not yet written to
  // disk, and smaps counts those as private dirty while one process maps
  // them: the reader's own code would count as its dirty memory.
  sync();
  // The same 10 MiB article that the other benchmarks use.
  const std::string article = qel::bench::LongArticle(10 * 1024 * 1024);
  // The first argument names the pager to compare with, and "less" is used when it is absent.
  qel::bench::Bench bench(argc > 1 ? argv[1] : "less", article);
  bench.Run();
}
