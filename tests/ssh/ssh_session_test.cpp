// The reader served by a real sshd as deploy/ssh sets it up, reached with
// `ssh -tt` from a pseudo-terminal whose output libvterm draws.
#include <signal.h>

#include "ssh_support.h"

namespace qel::ssh {
namespace {

TEST(SshSession, MenuArticleAndEscEndTheConnection) {
  REQUIRE_SSHD();
  SshServer server;
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors() << s.screen().Text();
  s.Settle();
  EXPECT_EQ(HighlightedRow(s.screen()), 10);
  s.Send(Down + Down);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return HighlightedRow(vt) == 12; }));
  s.Send(Enter);
  ASSERT_TRUE(s.WaitForText(25, PagingPrompt));
  EXPECT_EQ(s.screen().Row(2).rfind("Swarm Season -- notes by Ted Hollins", 0), 0u) << s.screen().Row(2);
  s.Send(" ");
  ASSERT_TRUE(s.WaitForText(4, "SIGNS TO WATCH FOR"));
  s.Send(Esc);  // ends the article at a page break
  ASSERT_TRUE(s.WaitForText(25, FinishPrompt));
  s.Send("x");
  ASSERT_TRUE(s.WaitFor(MenuShown));
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return HighlightedRow(vt) == 12; }));
  s.Send(Esc);
  // ssh ends with the remote program's status, and so does the connection.
  EXPECT_EQ(s.WaitExit(10s), 0) << s.errors();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.screen().Row(r), std::string(80, ' ')) << r;
  EXPECT_TRUE(server.WaitAccountGone(2s));
}

TEST(SshSession, DamagedIssueShowsTheErrorScreenAndEndsWithStatus1) {
  REQUIRE_SSHD();
  SshServer::Options options;
  options.issue = "Title 00020\r\nabc\r\n\r\n###\r\n";  // an index line too short
  SshServer server(options);
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Text().find(ErrorText) != std::string::npos; },
                        10s))
      << server.Log() << s.errors();
  EXPECT_EQ(s.WaitExit(10s), 1);
  EXPECT_NE(s.screen().Text().find(ErrorText), std::string::npos);
}

TEST(SshSession, WindowResizeReachesTheReader) {
  REQUIRE_SSHD();
  SshServer server;
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors();
  // ssh passes SIGWINCH on as a window-change request; sshd sets the size
  // of the remote terminal, which signals the reader.
  s.Resize(20, 60);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Text().find("this one is 60x20") != std::string::npos; }))
      << s.screen().Text();
  s.Send(Down);  // keys still act while the notice shows
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return HighlightedRow(vt) == 11; }));
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(10s), 0);
}

TEST(SshSession, ClientKilledMidArticleEndsTheReaderAndLeavesNothing) {
  REQUIRE_SSHD();
  SshServer server;
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors();
  s.Send(Down + Down + Enter);
  ASSERT_TRUE(s.WaitForText(25, PagingPrompt));
  const pid_t reader = server.WaitForReader();
  ASSERT_GT(reader, 0);
  ExitWatch watch(reader);
  ASSERT_TRUE(watch.attached()) << "ptrace cannot follow the reader";

  const auto killed = SshServer::Clock::now();
  s.Signal(SIGKILL);  // the member's machine goes: no goodbye on the link
  EXPECT_EQ(s.WaitExit(), 128 + SIGKILL);
  // sshd sees the connection close and hangs up the reader's terminal.
  EXPECT_EQ(watch.Wait(2s), 128 + SIGHUP);
  EXPECT_LT(watch.ended() - killed, 1s);
  EXPECT_TRUE(server.WaitAccountGone(2s)) << server.AccountProcesses().size() << " processes of the account left";
}

TEST(SshSession, CtrlCCtrlZAndCtrlBackslashAreOrdinaryKeys) {
  REQUIRE_SSHD();
  SshServer server;
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors();
  const pid_t reader = server.WaitForReader();
  ASSERT_GT(reader, 0);
  // In the menu they do nothing; at a page break each turns the page.
  s.Send("\x03\x1a\x1c" + Down);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return HighlightedRow(vt) == 11; }));
  s.Send(Down + Enter);  // "Swarm Season", five pages
  ASSERT_TRUE(s.WaitForText(25, PagingPrompt));
  s.Send("\x03");
  ASSERT_TRUE(s.WaitForText(4, "SIGNS TO WATCH FOR"));
  s.Send("\x1a");
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(4).find("SIGNS") == std::string::npos; }));
  s.Send("\x1c");
  s.Settle(200ms);
  EXPECT_EQ(server.WaitForReader(0ms), reader) << "the reader is no longer running";
  s.Send(Esc);
  ASSERT_TRUE(s.WaitForText(25, FinishPrompt));
  s.Send(Enter);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(10s), 0);
}

TEST(SshSession, KeyOnlyAccountOrOpenGuest) {
  REQUIRE_SSHD();
  struct Case {
    const char* name;
    bool guest;
    std::vector<std::string> extra;  // ssh options
    bool admitted;
  };
  const Case cases[] = {
      {"the member's key", false, {}, true},
      {"a key not on the list", false, {"-i", "OTHER"}, false},
      {"no key", false, {"-o", "IdentityFile=/dev/null"}, false},
      {"guest: no key at all", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshServer::Options options;
    options.guest = c.guest;
    SshServer server(options);
    std::vector<std::string> extra = c.extra;
    for (std::string& e : extra) {
      if (e == "OTHER") e = (server.dir().Path() / "client" / "other_key").string();
    }
    PtySession s(server.dir(), server.Client(extra));
    if (c.admitted) {
      ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors();
      s.Send(Esc);
      EXPECT_EQ(s.WaitExit(10s), 0);
    } else {
      EXPECT_EQ(s.WaitExit(10s), 255) << s.errors();
      EXPECT_NE(s.errors().find("Permission denied"), std::string::npos) << s.errors();
      EXPECT_EQ(s.screen().Text().find(MenuTitle), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qel::ssh
