// qel-press build reads its source twice, in pieces, and never holds it
// whole: whatever the route (a file, standard input, standard output) and
// however the pieces fall, the data file and the messages are those of a
// known-good build. tests/press/build_golden holds sources and what an
// earlier build, which held its whole source in memory, made of them
// (NAME.src or a fuzz seed; NAME.err: its standard error and exit status,
// reading standard input; NAME.qel: the data file, when one was written).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "press/cli/build_command.h"
#include "press/cli/errors.h"
#include "press/cli/files.h"
#include "press/issue/build.h"
#include "press_run.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

using ::testing::IsEmpty;

struct Golden {
  std::string name;
  std::string source;
  std::string err;                   // as built from standard input into issue.qel
  int status = 0;
  std::optional<std::string> issue;  // nothing: no file written
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<Golden> Goldens() {
  const std::filesystem::path dir = SourceDir() / "tests" / "press" / "build_golden";
  std::vector<Golden> goldens;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".err") continue;
    Golden g;
    g.name = entry.path().stem().string();
    const std::filesystem::path source = dir / (g.name + ".src");
    g.source = std::filesystem::exists(source)
                   ? ReadFile(source)
                   : ReadFile(SourceDir() / "fuzz" / "corpus" / "press_build" / g.name.substr(g.name.find('-') + 1));
    const std::string err = ReadFile(entry.path());
    const std::size_t last = err.rfind("status ");
    g.err = err.substr(0, last);
    g.status = std::stoi(err.substr(last + 7));
    if (const std::filesystem::path issue = dir / (g.name + ".qel"); std::filesystem::exists(issue)) {
      g.issue = ReadFile(issue);
    }
    goldens.push_back(std::move(g));
  }
  // The sample, which the reader's own tests use as it is committed.
  goldens.push_back({"the sample", ReadFile(SourceDir() / "examples" / "quarry-end.txt"), "", 0, SampleIssue()});
  std::sort(goldens.begin(), goldens.end(), [](const Golden& a, const Golden& b) { return a.name < b.name; });
  return goldens;
}

TEST(BuildStream, EveryRouteWritesWhatTheKnownGoodBuildWrote) {
  const std::vector<Golden> goldens = Goldens();
  ASSERT_GE(goldens.size(), 18U);
  int written = 0;
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.name);
    TempDir dir;
    const InDirectory in(dir.Path());
    dir.Write("source.txt", g.source);
    written += g.issue ? 1 : 0;
    // From a file and from standard input, over an old issue that a refusal
    // must leave alone.
    for (const bool fromFile : {true, false}) {
      SCOPED_TRACE(fromFile ? "from a file" : "from standard input");
      dir.Write("issue.qel", "the old issue");
      const Result r = fromFile ? Press({"build", "source.txt", "-o", "issue.qel"})
                                : Press({"build", "-", "-o", "issue.qel"}, Stdio(g.source));
      EXPECT_EQ(r.status, g.status);
      EXPECT_EQ(r.err, fromFile ? Replaced(g.err, "(standard input)", "source.txt") : g.err);
      EXPECT_THAT(r.out, IsEmpty());
      EXPECT_EQ(ReadFile("issue.qel"), g.issue.value_or("the old issue"));
    }
    // To standard output.
    const Result out = Press({"build", "-", "-o", "-"}, Stdio(g.source));
    EXPECT_EQ(out.status, g.status);
    EXPECT_EQ(out.err, Replaced(g.err, "issue.qel", "(standard output)"));
    EXPECT_EQ(out.out, g.issue.value_or(""));
    EXPECT_THAT(FilesIn(dir.Path()), ::testing::ElementsAre("issue.qel", "source.txt"));
    // Every message, where the report holds only those it shows.
    const std::filesystem::path all = SourceDir() / "tests" / "press" / "build_golden" / (g.name + ".all");
    if (std::filesystem::exists(all)) {
      EXPECT_EQ(Press({"build", "-", "--all", "-o", "-"}, Stdio(g.source)).err, ReadFile(all));
    }
  }
  EXPECT_GE(written, 5) << "sources that build are among those tried";
}

std::string Describe(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    out += std::to_string(d.line) + ":" + std::to_string(d.column) +
           (d.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ") + d.text + "\n";
  }
  return out;
}

// A line, a line end, a multi-byte character or the start the encoding is
// told by, cut between two pieces, changes nothing; nor does a long line
// read in parts.
TEST(BuildStream, PiecesOfAnySizeBuildTheSame) {
  for (const Golden& g : Goldens()) {
    SCOPED_TRACE(g.name);
    const std::string whole = Describe(BuildIssue(g.source).diagnostics);
    const struct {
      std::size_t piece;
      std::size_t linePart;
    } readings[] = {{1, 16}, {2, 17}, {3, 18}, {5, 19}, {7, 64}, {511, 20}, {512, SourceLinePart}, {513, 1000}};
    for (const auto& [piece, linePart] : readings) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", line parts of " + std::to_string(linePart));
      SourceInMemory bytes(g.source, piece);
      const IssuePlan plan = PlanIssue(bytes, {}, linePart);
      EXPECT_EQ(Describe(plan.diagnostics), whole);
      EXPECT_EQ(plan.errors == 0, g.issue.has_value());
      if (!g.issue) continue;
      std::string issue;
      EXPECT_TRUE(WriteIssue(bytes, plan, [&issue](std::string_view part) { issue += part; }, linePart));
      EXPECT_EQ(issue, *g.issue);
    }
  }
}

// A long line is read in parts cut between characters: a character of four
// bytes that a cut would fall in is named as it is in the whole line,
// wherever the cut falls in it.
TEST(BuildStream, AFourByteCharacterAtACutIsNamedAsInTheWholeLine) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, which has no form in code page 437
  for (std::size_t offset = 0; offset < 4; ++offset) {
    std::string source = "@ A\n" + std::string(offset, 'a');
    for (int k = 0; k < 12; ++k) source += emoji;
    source += "\n";
    const std::string whole = Describe(BuildIssue(source).diagnostics);
    EXPECT_THAT(whole, ::testing::HasSubstr("U+1F600"));
    for (std::size_t linePart = 16; linePart < 24; ++linePart) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", line parts of " + std::to_string(linePart));
      SourceInMemory bytes(source);
      EXPECT_EQ(Describe(PlanIssue(bytes, {}, linePart).diagnostics), whole);
    }
  }
}

// 50 MB of one line, given in 1 MB pieces and never held by the source.
class OneLongLine final : public SourceBytes {
 public:
  void Read(const std::function<void(std::string_view)>& take) override {
    take("@ A\n");
    const std::string megabyte(1 << 20, 'x');
    for (int k = 0; k < 50; ++k) take(megabyte);
    take("\n");
  }
};

// A line of many megabytes is read in parts: planning the build under an
// address-space limit of 24 MB more than the test already has finds its
// one error and does not run out of memory.
TEST(BuildStream, AMultiMegabyteLineIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0);
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (24u << 20);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit bound {limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(4);
    try {
      OneLongLine source;
      const IssuePlan plan = PlanIssue(source);
      ::_exit(plan.errors == 1 ? 0 : 3);
    } catch (const std::bad_alloc&) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: out of memory; 3: not the one error";
}

// The plan counts every message, held or not.
TEST(BuildStream, APlanCountsTheMessagesItDoesNotHold) {
  int counted = 0;
  for (const Golden& g : Goldens()) {
    SCOPED_TRACE(g.name);
    SourceInMemory bytes(g.source);
    const IssuePlan every = PlanIssue(bytes);
    const IssuePlan none = PlanIssue(bytes, [](const Diagnostic&) { return false; });
    EXPECT_THAT(none.diagnostics, IsEmpty());
    EXPECT_EQ(none.errors, every.errors);
    EXPECT_EQ(none.warnings, every.warnings);
    EXPECT_EQ(static_cast<std::int64_t>(every.diagnostics.size()), every.errors + every.warnings);
    counted += every.diagnostics.empty() ? 0 : 1;
  }
  EXPECT_GE(counted, 10);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A source that gives other bytes the second time it is read.
class ChangingSource final : public SourceBytes {
 public:
  ChangingSource(std::string first, std::string second) : first_(std::move(first)), second_(std::move(second)) {}
  void Read(const std::function<void(std::string_view)>& take) override {
    take(reads_++ == 0 ? first_ : second_);
  }

 private:
  std::string first_;
  std::string second_;
  int reads_ = 0;
};

TEST(BuildStream, ASourceThatChangesBetweenTheReadingsIsNoIssue) {
  const std::string source = "@ One\nfirst\n@ Two\nsecond\nlast\n";
  const struct {
    const char* name;
    std::string second;
    bool same;
  } cases[] = {
      {"unchanged", source, true},
      {"the same but for the line ends", "@ One\r\nfirst\r\n@ Two\r\nsecond\r\nlast", true},
      {"a line longer", "@ One\nfirst\n@ Two\nsecond\nlast line\n", false},
      {"a title of the same length", "@ Uno\nfirst\n@ Two\nsecond\nlast\n", false},
      {"an error in the last line", "@ One\nfirst\n@ Two\nsecond\nl\xE2\x82\xAC\n", false},
      // Every length and title as planned: only the error tells.
      {"an error of the same length", "@ One\nfirst\n@ Two\nsecond\nl\ast\n", false},
      {"an article more", source + "@ Three\n", false},
      {"more articles than the index holds", Repeat("@ Many\n", 16), false},
      {"cut short", "@ One\nfirst\n@ Two\nsecond\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChangingSource bytes(source, c.second);
    const IssuePlan plan = PlanIssue(bytes);
    ASSERT_EQ(plan.errors, 0);
    std::string issue;
    EXPECT_EQ(WriteIssue(bytes, plan, [&issue](std::string_view part) { issue += part; }), c.same);
    if (c.same) {
      EXPECT_EQ(issue, BuildIssue(source).issue);
    }
  }
}

// After a change between the readings, a file is left as it was and the
// build fails; on standard output what went before cannot be taken back,
// and the message says which happened.
TEST(BuildStream, ASourceChangedMidBuildFailsOnEitherRoute) {
  const std::string source = "@ One\nfirst\n@ Two\nsecond\nlast\n";
  const std::string changed = "@ One\nfirst\n@ Two\nsecond\nlast line\n";
  TempDir dir;
  const std::string file = (dir.Path() / "issue.qel").string();
  dir.Write("issue.qel", "the old issue");
  struct Route {
    std::string output;
    std::string message;
  };
  for (const Route& route : {Route{file, "a.txt changed while it was read: " + file + " not written; build it again"},
                             Route{"-", "a.txt changed while it was read: (standard output) has an unfinished "
                                        "data file; build it again"}}) {
    SCOPED_TRACE(route.output);
    ChangingSource bytes(source, changed);
    const IssuePlan plan = PlanIssue(bytes);
    ASSERT_EQ(plan.errors, 0);
    std::ostringstream out;
    try {
      WriteBuiltIssue(bytes, plan, "a.txt", route.output, false, out);
      ADD_FAILURE() << "written as if whole";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()), route.message);
    }
  }
  EXPECT_EQ(ReadFile(file), "the old issue");
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"issue.qel"});
}

// Sets an environment variable for the test's length.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// Standard input cannot be read twice: its copy waits in a file with no
// name in TMPDIR, which leaves nothing there. It is never held in memory:
// where TMPDIR can hold no file, build says so and writes nothing.
TEST(BuildStream, StandardInputIsKeptForTheSecondReading) {
  TempDir dir;
  const std::filesystem::path scratch = dir.Path() / "scratch";
  std::filesystem::create_directory(scratch);
  const InDirectory in(dir.Path());
  for (const Golden& g : Goldens()) {
    if (!g.issue) continue;
    SCOPED_TRACE(g.name);
    const Environment tmpdir("TMPDIR", scratch.string());
    const Result r = Press({"build", "-", "-o", "issue.qel"}, Stdio(g.source));
    EXPECT_EQ(r.status, PressDone) << r.err;
    EXPECT_EQ(ReadFile("issue.qel"), *g.issue);
  }
  EXPECT_THAT(FilesIn(scratch), IsEmpty());
  std::filesystem::remove("issue.qel");
  const Environment tmpdir("TMPDIR", (dir.Path() / "missing").string());
  const Result r = Press({"build", "-", "-o", "issue.qel"}, Stdio("@ A\ntext\n"));
  EXPECT_EQ(r.status, PressProblems);
  EXPECT_THAT(r.err, ::testing::StartsWith("qel-press: (standard input): cannot keep a copy in " +
                                           (dir.Path() / "missing").string() + ": No such file or directory"));
  EXPECT_FALSE(std::filesystem::exists("issue.qel"));
}

// Where TMPDIR cannot make a file with no name, the copy of standard input
// goes in a named file that is unlinked at once: the second reading reads
// it back, and TMPDIR shows nothing while the copy is held or after.
TEST(BuildStream, TheCopyOfStandardInputLeavesNothingInTmpdirOnEitherRoute) {
  TempDir dir;
  const Environment tmpdir("TMPDIR", dir.Path().string());
  const std::string text = "@ One\n" + std::string(3 * 65536 + 7, 'x') + "\n";
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    std::istringstream in(text);
    const std::unique_ptr<SourceBytes> source = SourceStream(in, "(standard input)", staging);
    for (int reading = 1; reading <= 2; ++reading) {
      std::string read;
      source->Read([&read](std::string_view piece) { read += piece; });
      EXPECT_EQ(read, text) << "reading " << reading;
      EXPECT_THAT(FilesIn(dir.Path()), IsEmpty()) << "reading " << reading;
    }
  }
  EXPECT_THAT(FilesIn(dir.Path()), IsEmpty());
}

}  // namespace
}  // namespace qel::press_test
