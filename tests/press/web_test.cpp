// The web edition's screens and moves are the reader's own: every state of
// the machine shows what the reader shows after the same keys. And the
// command refuses what check refuses, as build does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "issue_builder.h"
#include "temp_dir.h"
#include "console/console.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "press/cli/errors.h"
#include "press/cli/tool.h"
#include "press_run.h"
#include "press/issue/headless.h"
#include "press/web/digest.h"
#include "press/web/web.h"
#include "press/web/web_assets.h"
#include "press/web/web_machine.h"
#include "press/web/web_page.h"
#include "reader/reader.h"
#include "sample_issue.h"

namespace qel::press_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Body(int lines) {
  std::string body;
  for (int k = 1; k <= lines; ++k) body += "line " + std::to_string(k) + " of " + std::to_string(lines) + "\r\n";
  return body + "###\r\n";
}

// Articles whose ends fall everywhere a page can end: nothing, within the
// first page, as its 20th and 21st line, and over several pages; two of
// them alike, so that screens are shared.
std::string EdgeIssue() {
  return Assemble({"Empty@1", "Five@2", "Twenty@3", "Twenty-one@4", "Fifty@5", "Five again@6"},
                  {"###\r\n", Body(5), Body(20), Body(21), Body(50), Body(5)});
}

void ExpectSameScreen(const Screen& machine, const Screen& reader, const std::string& where) {
  EXPECT_EQ(machine.Text(), reader.Text()) << where;
  EXPECT_EQ(machine.ForegroundMap(), reader.ForegroundMap()) << where;
  EXPECT_EQ(machine.BackgroundMap(), reader.BackgroundMap()) << where;
}

// A random walk through the machine beside the reader itself, given the
// same keys: wherever the reader waits, and where it ends, its screen must
// be the screen of the machine's state. Esc in the menu ends the reader;
// the machine's next key starts it again.
void WalkAgainstTheReader(NewsStore& store, const WebMachine& machine, unsigned seed, int steps) {
  const auto screenOf = [&](int state) -> const Screen& {
    return machine.screens[static_cast<std::size_t>(machine.states[static_cast<std::size_t>(state)].screen)];
  };
  std::mt19937 random(seed);
  int at = machine.initial;
  int step = 0;
  while (step < steps && !::testing::Test::HasFailure()) {
    Console* console = nullptr;
    HeadlessTerminal terminal([&]() -> std::optional<std::string> {
      ExpectSameScreen(screenOf(at), console->screen(), "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (++step > steps || ::testing::Test::HasFailure()) return std::nullopt;
      // Enter and "any key" more often, so walks reach the last pages.
      const int pick = static_cast<int>(random() % (WebKeyCount + 6));
      const int key = pick < WebKeyCount ? pick : pick % 2 == 0 ? WebEnterKey : WebOtherKey;
      at = machine.states[static_cast<std::size_t>(at)].next[static_cast<std::size_t>(key)];
      return std::string(WebKeys[static_cast<std::size_t>(key)].typed);
    });
    Console own(terminal, ColorMode::Ansi16);
    console = &own;
    const int status = RunOnConsole(own, store).status;
    if (status == ExitQuit) {
      ASSERT_EQ(machine.states[static_cast<std::size_t>(at)].kind, WebState::Kind::Cleared);
      ExpectSameScreen(screenOf(at), own.screen(), "the end, seed " + std::to_string(seed));
      // Any key on the machine's cleared screen, and a new run of the reader.
      at = machine.states[static_cast<std::size_t>(at)].next[random() % WebKeyCount];
    }
  }
}

void WalkAgainstTheReader(const std::string& issue, std::initializer_list<unsigned> seeds, int steps) {
  MemoryNewsStore store(issue);
  const WebMachine machine = ExploreReader(store, {}, StatesBound(issue.size()));
  for (const unsigned seed : seeds) WalkAgainstTheReader(store, machine, seed, steps);
}

// The one list of the page's keys: what a terminal sends for each is what
// the reader acts on, as the key decoder reads it, and no two keys share a
// name in the browser or a meaning to the reader.
TEST(WebKeys, EachKeysBytesDecodeToItsKeyAndNoneRepeats) {
  std::set<std::string_view> keys, names;
  for (const WebKey& key : WebKeys) {
    KeyDecoder decoder;
    decoder.Feed(key.typed, 0);
    // Later than the Esc delay, so that a lone ESC is decided.
    EXPECT_EQ(decoder.Next(1000), std::string(key.key)) << key.browser;
    EXPECT_TRUE(keys.insert(key.key).second) << key.browser;
    if (!key.browser.empty()) {
      EXPECT_TRUE(names.insert(key.browser).second) << key.browser;
    }
  }
  EXPECT_EQ(names.size(), WebKeys.size() - 1) << "only the other key has no name";
  EXPECT_EQ(WebKeys[WebOtherKey].browser, "");
  EXPECT_EQ(WebKeys[WebEscKey].key, keys::Esc);
  EXPECT_EQ(WebKeys[WebEnterKey].key, keys::Enter);
  EXPECT_EQ(WebKeys[WebHomeKey].key, keys::Home);
  EXPECT_EQ(WebKeys[WebDownKey].key, keys::Down);
}

TEST(WebMachine, EveryMoveShowsWhatTheReaderShows) {
  WalkAgainstTheReader(SampleIssue(), {1, 2, 3, 4}, 400);
  WalkAgainstTheReader(EdgeIssue(), {1, 2, 3, 4}, 400);
}

// Codes that move the cursor or clear the screen can leave each visit to
// an article a screen unlike the last, so that exploring never ends; it
// gives up at its bound with a message instead. An issue without them
// keeps far within the bound its size gives.
TEST(WebMachine, ScreensThatDoNotSettleEndAtTheBound) {
  std::string codes;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\r' && byte != '\n') codes += static_cast<char>(byte);
  }
  MemoryNewsStore store(Assemble({"Every byte@1"}, {codes + "\r\n" + codes + "\r\n###\r\n"}));
  for (const std::size_t bound : {100U, 1000U}) {
    SCOPED_TRACE(bound);
    try {
      ExploreReader(store, {}, bound);
      ADD_FAILURE() << "explored to the end";
    } catch (const ToolError& e) {
      EXPECT_THAT(e.what(), HasSubstr("do not settle within " + std::to_string(bound) + " states"));
    }
  }
  const std::string sample = SampleIssue();
  MemoryNewsStore plain(sample);
  EXPECT_LT(ExploreReader(plain, {}, StatesBound(sample.size())).states.size() * 10, StatesBound(sample.size()));
}

TEST(WebMachine, EveryKeyIsTriedInEveryPlaceAndPagesAreCounted) {
  const std::string issue = EdgeIssue();
  MemoryNewsStore store(issue);
  const WebMachine machine = ExploreReader(store, {}, StatesBound(issue.size()));
  int menus = 0, cleared = 0;
  std::vector<int> pages(7, 0);
  for (const WebState& state : machine.states) {
    for (const int next : state.next) EXPECT_GE(next, 0);
    menus += state.kind == WebState::Kind::Menu ? 1 : 0;
    cleared += state.kind == WebState::Kind::Cleared ? 1 : 0;
    if (state.kind == WebState::Kind::Page) pages[static_cast<std::size_t>(state.article)] = std::max(pages[static_cast<std::size_t>(state.article)], state.page);
  }
  EXPECT_EQ(menus, 6);
  EXPECT_EQ(cleared, 1);
  // The page breaks the reader waits at: none for 0 or 5 lines; one for
  // 20 (the marker is the 21st line read) and 21; two for 50.
  EXPECT_EQ(pages, (std::vector<int>{0, 0, 0, 1, 1, 2, 0}));
  // Any key on the cleared screen starts the reader again.
  const WebState& end = machine.states[static_cast<std::size_t>(machine.cleared)];
  for (const int next : end.next) EXPECT_EQ(next, machine.initial);
}

// Two pages in a row that look alike are still two places in the article:
// the key that turns the first shows the second, and the one after it goes
// on to the end, as the reader does.
TEST(WebMachine, TwoPagesThatLookAlikeAreTwoPlaces) {
  std::string body = "first\r\n";
  for (int k = 2; k <= 21; ++k) body += "line " + std::to_string(k) + "\r\n";
  for (int k = 0; k < 42; ++k) body += "the same\r\n";
  body += "last\r\n###\r\n";
  const std::string issue = Assemble({"Alike@1"}, {body});
  MemoryNewsStore store(issue);
  const WebMachine machine = ExploreReader(store, {}, StatesBound(issue.size()));
  const auto state = [&](int id) -> const WebState& { return machine.states[static_cast<std::size_t>(id)]; };
  int at = state(machine.initial).next[WebEnterKey];
  std::vector<int> pages, screens;
  while (state(at).kind == WebState::Kind::Page && pages.size() < 10) {
    pages.push_back(state(at).page);
    screens.push_back(state(at).screen);
    at = state(at).next[WebOtherKey];
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1], screens[2]) << "the fixture's second and third pages are meant to look alike";
  EXPECT_EQ(state(at).kind, WebState::Kind::Finish);
}

// The most the reader takes: 15 articles, the longest title 72 characters
// (a window from column 1 to 80), a title that is a prefix of another.
TEST(WebMachine, AFullIndexAgainstTheReader) {
  std::vector<std::string> index, bodies;
  for (int k = 1; k <= 15; ++k) {
    index.push_back((k == 1 ? std::string(72, 'T') : k == 2 ? std::string("Title") : "Title " + std::to_string(k)) +
                    "@" + std::string(1, static_cast<char>('0' + k)));
    bodies.push_back(Body(k * 3));
  }
  // "@k" names bodies 1 to 9 only: articles 10 to 15 show body 9 again.
  for (int k = 10; k <= 15; ++k) index[static_cast<std::size_t>(k - 1)] = "Title " + std::to_string(k) + "@9";
  WalkAgainstTheReader(Assemble(index, bodies), {5}, 200);
}

TEST(WebMachine, OneArticleAndAnEmptyTitle) {
  const std::string issue = Assemble({"@1"}, {Body(3)});
  WalkAgainstTheReader(issue, {9}, 60);
}

using press_test::Press;
using press_test::Result;

// Bytes from another store a few at a time, as a slow disk might give them.
class TrickleStore final : public NewsStore {
 public:
  explicit TrickleStore(NewsStore& inner) : inner_(inner) {}
  std::unique_ptr<ByteSource> Open() override { return std::make_unique<Source>(inner_.Open()); }

 private:
  struct Source final : ByteSource {
    explicit Source(std::unique_ptr<ByteSource> inner) : inner(std::move(inner)) {}
    ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
      return inner->ReadAt(offset, buffer, std::min<std::size_t>(size, 7));
    }
    std::unique_ptr<ByteSource> inner;
  };
  NewsStore& inner_;
};

// Every file the reader opens stays open until the store goes: the reader
// seen from outside never closes its file.
class HoldingStore final : public NewsStore {
 public:
  explicit HoldingStore(NewsStore& inner) : inner_(inner) {}
  std::unique_ptr<ByteSource> Open() override {
    held_.push_back(inner_.Open());
    return std::make_unique<Source>(*held_.back());
  }

 private:
  struct Source final : ByteSource {
    explicit Source(ByteSource& held) : held(held) {}
    ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
      return held.ReadAt(offset, buffer, size);
    }
    ByteSource& held;
  };
  NewsStore& inner_;
  std::vector<std::unique_ptr<ByteSource>> held_;
};

// What a member cannot see changes nothing in the web edition: it is made
// from the screens and from where the reader says it is, never from how the
// reader's file is read, opened or closed.
TEST(WebEdition, TheSameHoweverTheReaderReadsItsFile) {
  for (const std::string& issue : {SampleIssue(), EdgeIssue()}) {
    MemoryNewsStore memory(issue);
    const std::string page = WebEdition(memory);
    TempDir dir("issue.qel", issue);
    DiskNewsStore disk = DiskNewsStore::AtPath(dir.Path() / "issue.qel");
    TrickleStore trickle(memory);
    HoldingStore holding(memory);
    EXPECT_EQ(WebEdition(disk), page) << "read from a disk";
    EXPECT_EQ(WebEdition(trickle), page) << "read a few bytes at a time";
    EXPECT_EQ(WebEdition(holding), page) << "the file never closed";
  }
}


TEST(WebCommand, WritesThePageBesideTheFileUnlessToldWhere) {
  TempDir dir("issue.qel", SampleIssue());
  const std::string file = (dir.Path() / "issue.qel").string();
  const Result made = Press({"web", file});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const std::string page = ReadFile(dir.Path() / "issue.html");
  EXPECT_THAT(page, HasSubstr("<html lang=\"en\">"));
  EXPECT_THAT(page, HasSubstr("Swarm Season: What to Do When the Bees Take Off"));
  const std::string elsewhere = (dir.Path() / "out.htm").string();
  EXPECT_EQ(Press({"web", file, "-o", elsewhere}).status, 0);
  EXPECT_EQ(ReadFile(elsewhere), page) << "the same issue makes the same page";
  // A file with no extension gets one; a dot in a directory's name is not one.
  std::filesystem::create_directory(dir.Path() / "v1.0");
  std::filesystem::copy_file(file, dir.Path() / "v1.0" / "NEWS");
  EXPECT_EQ(Press({"web", (dir.Path() / "v1.0" / "NEWS").string()}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "v1.0" / "NEWS.html"));
  // Nor is the dot that begins a hidden file's name.
  std::filesystem::copy_file(file, dir.Path() / "v1.0" / ".issue");
  EXPECT_EQ(Press({"web", (dir.Path() / "v1.0" / ".issue").string()}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "v1.0" / ".issue.html"));
}

TEST(WebCommand, RefusesWhatCheckFindsErrorsInAndWritesNothing) {
  // Article 2 has no "###" before the end of the file.
  TempDir dir("bad.qel", Assemble({"One@1", "Two@2"}, {Body(3), "no end\r\n"}));
  dir.Write("bad.html", "the old page");
  const Result refused = Press({"web", (dir.Path() / "bad.qel").string()});
  EXPECT_EQ(refused.status, 1);
  const Result check = Press({"check", (dir.Path() / "bad.qel").string()});
  // Check's findings, each as check words it, then why nothing was written.
  std::istringstream findings(check.out);
  for (std::string line; std::getline(findings, line);) {
    if (line.find(": error: ") != std::string::npos) {
      EXPECT_THAT(refused.err, HasSubstr("qel-press: " + line));
    }
  }
  EXPECT_THAT(refused.err, HasSubstr("not written"));
  EXPECT_EQ(ReadFile(dir.Path() / "bad.html"), "the old page");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file left";
  EXPECT_EQ(Press({"web", (dir.Path() / "missing.qel").string()}).status, 1);
}

TEST(WebCommand, PrintsWarningsAndMakesThePage) {
  // A line wider than the screen: the reader shows it, badly.
  TempDir dir("wide.qel", Assemble({"Wide@1"}, {std::string(100, 'w') + "\r\n###\r\n"}));
  const Result made = Press({"web", (dir.Path() / "wide.qel").string()});
  EXPECT_EQ(made.status, 0);
  EXPECT_THAT(made.err, HasSubstr("warning: "));
  EXPECT_THAT(made.err, Not(HasSubstr("error: ")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "wide.html"));
}

TEST(WebPage, TheSampleIsAtMostThreeTimesItsDataFilePlus40K) {
  MemoryNewsStore store(SampleIssue());
  EXPECT_LE(WebEdition(store).size(), 3 * SampleIssue().size() + 40 * 1024);
}

// The reader never blinks, but the page draws whatever a screen holds: a
// blinking foreground travels as 16-31 and takes the blinking class.
TEST(WebPage, ABlinkingForegroundTravelsWithItsBlink) {
  WebMachine machine;
  Screen screen;
  screen.Clear();
  screen.SetColor(16 + 14, 1);
  screen.Write("Blink");
  machine.screens.push_back(screen);
  WebState state{WebState::Kind::Cleared, 0, 0, 0, 0, {}};
  state.next.fill(0);
  machine.states.push_back(state);
  const std::string page = WebPage(machine, {});
  EXPECT_THAT(page, HasSubstr("\\nu1Blink"));
  EXPECT_THAT(page, HasSubstr("(fg > 15 ? \" k\" : \"\")"));
  EXPECT_THAT(page, HasSubstr(".k{animation:"));
}

// The page's data block, read back as JSON.
nlohmann::json PageData(const std::string& page) {
  constexpr std::string_view Open = "<script type=\"application/json\" id=\"data\">";
  const std::size_t from = page.find(Open);
  EXPECT_NE(from, std::string::npos);
  if (from == std::string::npos) return {};
  const std::size_t to = page.find("</script>", from);
  return nlohmann::json::parse(page.substr(from + Open.size(), to - from - Open.size()));
}

// The data names what the script reads: each state the fields its kind
// has, and no others; each title its place and the article it opens.
TEST(WebPage, TheDataNamesEachFieldAndEachStateHasItsKindsFields) {
  using Json = nlohmann::json;
  const std::map<WebState::Kind, std::pair<std::string, std::set<std::string>>> fields{
      {WebState::Kind::Menu, {"menu", {"screen", "kind", "highlight", "next"}}},
      {WebState::Kind::Page, {"page", {"screen", "kind", "article", "page", "escape", "next"}}},
      {WebState::Kind::Finish, {"finish", {"screen", "kind", "article", "page", "next"}}},
      {WebState::Kind::Cleared, {"cleared", {"screen", "kind", "next"}}},
  };
  // An empty title, which has no place, and a one-letter title, which has one.
  for (const std::string& issue : {EdgeIssue(), Assemble({"@1", "Two@2", "X@3"}, {Body(3), Body(30), Body(1)})}) {
    MemoryNewsStore store(issue);
    const WebMachine machine = ExploreReader(store, {}, StatesBound(issue.size()));
    const Json data = PageData(WebEdition(store));
    ASSERT_EQ(data["states"].size(), machine.states.size());
    for (std::size_t s = 0; s < machine.states.size(); ++s) {
      const WebState& state = machine.states[s];
      const Json& out = data["states"][s];
      const auto& [kind, names] = fields.at(state.kind);
      std::set<std::string> keys;
      for (const auto& [key, value] : out.items()) keys.insert(key);
      EXPECT_EQ(keys, names) << "state " << s;
      EXPECT_EQ(out["kind"], kind) << "state " << s;
      EXPECT_EQ(out["screen"], state.screen) << "state " << s;
      EXPECT_EQ(out["next"], Json(state.next)) << "state " << s;
      if (state.kind == WebState::Kind::Menu) {
        EXPECT_EQ(out["highlight"], state.highlight);
      }
      if (state.kind == WebState::Kind::Page) {
        EXPECT_EQ(out["article"], state.article);
        EXPECT_EQ(out["page"], state.page);
        EXPECT_EQ(out["escape"], Json({{"row", state.escape.row}, {"from", state.escape.from}, {"to", state.escape.to}}));
      }
    }
    EXPECT_EQ(data["start"], machine.initial);
    ASSERT_EQ(data["titles"].size(), machine.titles.size());
    for (std::size_t i = 0; i < machine.titles.size(); ++i) {
      const Json& title = data["titles"][i];
      const ScreenSpan& span = machine.titles[i];
      if (span.to >= span.from) {
        EXPECT_EQ(title, Json({{"row", span.row}, {"from", span.from}, {"to", span.to}, {"target", title["target"]}}));
      } else {
        EXPECT_EQ(title.size(), 1u) << "an empty title has no place to click";
      }
      const Json& opened = data["states"][title["target"].get<std::size_t>()];
      EXPECT_EQ(opened["article"], i + 1) << "title " << i + 1 << " opens its article";
    }
    for (const Json& screen : data["screens"]) {
      ASSERT_EQ(screen.size(), 25u);
      for (const Json& row : screen) EXPECT_LT(row.get<std::size_t>(), data["rows"].size());
    }
    std::map<std::string, int> names;
    for (int k = 0; k < WebKeyCount; ++k) {
      if (!WebKeys[static_cast<std::size_t>(k)].browser.empty()) names[std::string(WebKeys[static_cast<std::size_t>(k)].browser)] = k;
    }
    EXPECT_EQ(data["keys"], Json({{"byName", names}, {"other", WebOtherKey}, {"escape", WebEscKey}}));
  }
}

// A title that would end the data's element, were "<" written as it is,
// travels as \u003c: the data block ends where the page ends it.
TEST(WebPage, NothingInTheDataEndsItsElement) {
  MemoryNewsStore store(Assemble({"</script><b>@1"}, {"<!-- & -->\r\n###\r\n"}));
  const std::string page = WebEdition(store);
  const std::size_t data = page.find("id=\"data\">");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(page.substr(data, page.find("</script>", data) - data).find('<'), std::string::npos);
  std::string rows;
  const nlohmann::json parsed = PageData(page);
  for (const auto& row : parsed["rows"]) rows += row.get<std::string>();
  EXPECT_THAT(rows, HasSubstr("</script><b>"));
  EXPECT_THAT(rows, HasSubstr("<!-- & -->"));
}

std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  for (const std::uint8_t byte : digest) {
    constexpr std::string_view Digits = "0123456789abcdef";
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
  }
  return out;
}

TEST(WebPage, ThePolicyNamesTheScriptAndStyleItHolds) {
  // FIPS 180-4's examples, and one that needs a second padding block.
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(Sha256(std::string(1000000, 'a'))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  MemoryNewsStore store(SampleIssue());
  const std::string page = WebEdition(store);
  const auto digest = [](std::string_view text) {
    const auto d = Sha256(text);
    return "'sha256-" + Base64({reinterpret_cast<const char*>(d.data()), d.size()}) + "'";
  };
  EXPECT_THAT(page, HasSubstr("script-src " + digest(WebScript) + ";"));
  EXPECT_THAT(page, HasSubstr("style-src " + digest(WebStyle()) + ";"));
  EXPECT_THAT(page, HasSubstr("<script>" + std::string(WebScript) + "</script>"));
  EXPECT_THAT(page, HasSubstr("<style>" + WebStyle() + "</style>"));
  EXPECT_THAT(page, Not(HasSubstr("http:")));
  EXPECT_THAT(page, Not(HasSubstr("https:")));
}

}  // namespace
}  // namespace qel::press_test
