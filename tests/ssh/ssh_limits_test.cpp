// The limits of the readers' own server, each against a real load on
// loopback addresses: one source's flood of connections that never log in,
// one member opening more readers than allowed, the readers in all. Every
// wait is bounded; every connection ends with its test.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <sstream>

#include "ssh_support.h"

namespace qel::ssh {
namespace {

constexpr in_addr_t Flooder = 0x7f000002;  // 127.0.0.2

// The refusals the account's shell writes, one line each.
const std::string OverMemberLimit = "readers open for this key already, the most allowed";
const std::string OverAddressLimit = "readers open from this address already, the most allowed";
const std::string OverTotal = "places for readers are taken; try again later";
constexpr int Refused = 75;

bool Shows(const VtermEmulator& vt, const std::string& text) { return vt.Text().find(text) != std::string::npos; }

enum class Outcome { Reader, Refused, Neither };

// Waits (10 s at most) until the session shows the menu or has ended with
// the refusal. Logins are one at a time: the server takes only 5 at once
// from one address.
Outcome Open(PtySession& s) {
  const bool settled = s.WaitFor([](const VtermEmulator& vt) { return MenuShown(vt) || Shows(vt, "qel-reader: "); }, 10s);
  if (!settled) return Outcome::Neither;
  if (MenuShown(s.screen())) return Outcome::Reader;
  return s.WaitExit(5s) == Refused ? Outcome::Refused : Outcome::Neither;
}

TEST(SshLimits, AFloodFromOneAddressLeavesRoomForAMember) {
  REQUIRE_SSHD();
  SshServer server;
  // 100 connections from 127.0.0.2 that never say a word.
  struct Flood {
    std::vector<int> fds;
    ~Flood() {
      for (int fd : fds) close(fd);
    }
  } flood;
  for (int i = 0; i < 100; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    flood.fds.push_back(fd);
    sockaddr_in from = LoopbackAddress();
    from.sin_addr.s_addr = htonl(Flooder);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to = LoopbackAddress(server.port());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
  }
  // sshd has dealt with each once it has sent its banner (it waits for a
  // login) or its refusal ("Exceeded MaxStartups", and the connection closed).
  int held = 0;
  for (int fd : flood.fds) {
    struct pollfd p {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1) << "sshd left a connection unanswered";
    char buffer[8] = {};
    if (recv(fd, buffer, sizeof buffer, MSG_PEEK) > 0 && std::string(buffer, 4) == "SSH-") ++held;
  }
  EXPECT_LE(held, 5) << "connections from one address waiting to log in";

  // While the flood holds its places, a member from another address gets in.
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << s.errors() << s.screen().Text();
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(10s), 0);
  // sshd's log grows by a line or two per connection, not by hundreds.
  const std::string log = server.Log();
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 400) << log.substr(0, 2000);
}

TEST(SshLimits, OverTheLimitAMemberIsToldAndNothingHangs) {
  REQUIRE_SSHD();
  struct Case {
    const char* name;
    std::vector<std::string> setup;  // setup.sh install's arguments
    bool guest;
    int limit;
    std::string message;
    // Another member: a second key on the list, or a guest from another
    // address; `admitted` when the limit is not theirs too.
    std::vector<std::string> other;
    bool otherAdmitted;
  };
  const Case cases[] = {
      {"per key, by default", {}, false, 3, OverMemberLimit, {"-i", "OTHER"}, true},
      {"per address for guests", {"--per-member", "2"}, true, 2, OverAddressLimit, {"-b", "127.0.0.2"}, true},
      {"in all", {"--max-readers", "2", "--per-member", "10"}, false, 2, OverTotal, {"-i", "OTHER"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshServer::Options options;
    options.guest = c.guest;
    options.setup = c.setup;
    SshServer server(options);
    std::vector<std::string> other = c.other;
    for (std::string& o : other) {
      if (o == "OTHER") o = server.OtherKey().string();
    }
    if (!c.guest) {
      // The second member's key, added by install: the server reloads.
      std::string output;
      ASSERT_EQ(server.Setup("install", {"--key", server.OtherKey().string() + ".pub"}, &output), 0) << output;
    }

    std::vector<std::unique_ptr<PtySession>> sessions;
    int readers = 0, refused = 0;
    for (int i = 0; i < c.limit + 5; ++i) {
      sessions.push_back(std::make_unique<PtySession>(server.dir(), server.Client()));
      PtySession& s = *sessions.back();
      switch (Open(s)) {
        case Outcome::Reader:
          ++readers;
          break;
        case Outcome::Refused:
          ++refused;
          EXPECT_NE(s.screen().Text().find(c.message), std::string::npos) << s.screen().Text();
          break;
        case Outcome::Neither:
          ADD_FAILURE() << "session " << i << " neither read nor was refused:\n" << s.screen().Text() << s.errors();
          break;
      }
    }
    EXPECT_EQ(readers, c.limit);
    EXPECT_EQ(refused, 5);

    {
      PtySession s(server.dir(), server.Client(other));
      EXPECT_EQ(Open(s), c.otherAdmitted ? Outcome::Reader : Outcome::Refused) << s.screen().Text() << s.errors();
    }

    // A reader that ends frees its place, whether it is left with Esc or its
    // member's ssh is killed; the next one then gets in.
    for (const bool kill9 : {false, true}) {
      SCOPED_TRACE(kill9 ? "after kill -9 of the client" : "after Esc");
      PtySession* reader = nullptr;
      for (auto& s : sessions) {
        if (s->WaitExit(0ms) < 0 && MenuShown(s->screen())) reader = s.get();
      }
      ASSERT_NE(reader, nullptr);
      if (kill9) {
        reader->Signal(SIGKILL);
        EXPECT_EQ(reader->WaitExit(5s), 128 + SIGKILL);
      } else {
        reader->Send(Esc);
        EXPECT_EQ(reader->WaitExit(10s), 0);
      }
      // sshd ends the reader after the connection is gone, a moment later.
      Outcome next = Outcome::Neither;
      for (int attempt = 0; attempt < 20 && next != Outcome::Reader; ++attempt) {
        sessions.push_back(std::make_unique<PtySession>(server.dir(), server.Client()));
        next = Open(*sessions.back());
        if (next != Outcome::Reader) std::this_thread::sleep_for(100ms);
      }
      EXPECT_EQ(next, Outcome::Reader);
    }
  }
}

TEST(SshLimits, AReaderNobodyTouchesIsClosedAfterTheIdleTime) {
  REQUIRE_SSHD();
  SshServer::Options options;
  options.setup = {"--idle", "2s"};
  SshServer server(options);
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << s.errors() << server.Log();
  const pid_t reader = server.WaitForReader();
  ASSERT_GT(reader, 0);
  ExitWatch watch(reader);
  // sshd closes the channel, which hangs up the reader's terminal.
  EXPECT_NE(s.WaitExit(15s), -1) << "the connection is still open";
  EXPECT_EQ(watch.Wait(5s), 128 + SIGHUP);
  EXPECT_TRUE(server.WaitAccountGone(2s));
}

}  // namespace
}  // namespace qel::ssh
