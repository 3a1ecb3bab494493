// deploy/ssh/setup.sh as an administrator runs it, on a directory of its
// own: the next issue keeps the access chosen before, remove gives the
// members their terminals back, a refused install leaves everything as it
// was, and --system-sshd checks what the machine's sshd makes of the
// account's block.
#include <arpa/inet.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ssh_support.h"

namespace qel::ssh {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Everything under `root` (each file's mode, owner and bytes, each link's
// target), and the account's lines in the system's account files.
std::map<std::string, std::string> Snapshot(const fs::path& root, const std::string& account) {
  std::map<std::string, std::string> all;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    // What the running server writes by itself.
    if (p.filename() == "sshd.log" || p.parent_path().filename() == "places") continue;
    struct stat st {};
    lstat(p.c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) what += " " + ReadAll(p);
    all[p.string()] = what;
  }
  for (const char* file : {"/etc/passwd", "/etc/shadow", "/etc/group"}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(account + ":", 0) == 0) all[file] += line + "\n";
    }
  }
  return all;
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string report;
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end()) report += "gone: " + path + "\n";
    else if (it->second != what) report += "changed: " + path + "\n";
  }
  for (const auto& [path, what] : after) {
    if (!before.count(path)) report += "new: " + path + "\n";
  }
  return report;
}

// A menu that shows `last` as its last title.
auto MenuEndingWith(const std::string& last) {
  return [last](const VtermEmulator& vt) {
    return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(17).find(last) != std::string::npos;
  };
}

TEST(SshSetup, TheNextIssueKeepsGuestAccessAndEverythingElse) {
  REQUIRE_SSHD();
  SshServer server;
  std::string output;
  ASSERT_EQ(server.Setup("install", {"--guest", "--per-member", "4"}, &output), 0) << output;
  const std::string state = ReadAll(server.Root() / "etc/qel-reader-sshd/state");

  // The next issue: the sample with its last title changed, same length.
  std::string next = ReadAll(SampleIssue());
  next.replace(next.find("For Sale 1"), 8, "For Swap");
  const fs::path nextFile = server.dir().Path() / "spring" / "NEWS0001.QEL";
  WriteFile(nextFile, next);
  ASSERT_EQ(server.Setup("install", {"--issue", nextFile.parent_path().string()}, &output), 0) << output;
  EXPECT_EQ(ReadAll(server.Root() / "etc/qel-reader-sshd/state"), state);

  // A guest, with no key at all, on the same port, reads the new issue.
  PtySession s(server.dir(), server.Client({"-o", "IdentityFile=/dev/null"}));
  ASSERT_TRUE(s.WaitFor(MenuEndingWith("For Swap"), 10s)) << s.screen().Text() << s.errors() << server.Log();
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(10s), 0);
}

TEST(SshSetup, RemoveWithAReaderOpenGivesTheMemberTheirTerminalBack) {
  REQUIRE_SSHD();
  SshServer server;
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << server.Log() << s.errors();
  ASSERT_FALSE(s.screen().CursorVisible());  // the reader hides it while it runs

  std::string output;
  ASSERT_EQ(server.Setup("remove", {}, &output), 0) << output;
  EXPECT_GE(s.WaitExit(5s), 0) << "the member's ssh still runs";
  EXPECT_TRUE(server.WaitServerGone(1s));
  EXPECT_EQ(getpwnam(server.account().c_str()), nullptr);
  EXPECT_TRUE(server.AccountProcesses().empty());

  // The member's terminal: the cursor shown and autowrap on (a character
  // after the last column goes to the next row).
  EXPECT_TRUE(s.screen().CursorVisible());
  s.Paint("\x1b[1;80HAB");
  EXPECT_EQ(s.screen().Row(2).substr(0, 1), "B") << s.screen().Text();
}

TEST(SshSetup, RemoveEndsWhatIgnoresTerm) {
  REQUIRE_SSHD();
  SshServer server;
  // A session whose program ignores TERM (an ignored signal stays ignored
  // across exec).
  const fs::path stubborn = server.Root() / "bin" / "stubborn";
  WriteFile(stubborn, "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
  fs::permissions(stubborn, fs::perms(0755));
  std::string output;
  ASSERT_EQ(RunProgram({"usermod", "--shell", stubborn.string(), server.account()}, &output), 0) << output;
  PtySession s(server.dir(), server.Client());
  const auto sleeping = [&] {
    for (pid_t pid : server.AccountProcesses()) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == "sleep") return true;
    }
    return false;
  };
  for (int i = 0; i < 200 && !sleeping(); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(sleeping()) << server.Log();

  ASSERT_EQ(server.Setup("remove", {}, &output), 0) << output;
  EXPECT_TRUE(server.AccountProcesses().empty()) << "processes of the account left after remove";
  EXPECT_EQ(getpwnam(server.account().c_str()), nullptr);
  EXPECT_GE(s.WaitExit(5s), 0);
}

TEST(SshSetup, AReloadSignalsTheReadersServerAndNothingElse) {
  REQUIRE_SSHD();
  SshServer server;
  const fs::path pidFile = server.Root() / "run/qel-reader-sshd/sshd.pid";
  ASSERT_EQ(std::stoi(ReadAll(pidFile)), server.pid());
  // Another program's pid in the pid file: install must not signal it (a
  // hang-up would end it), and must say it cannot reload.
  const pid_t other = fork();
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{other};
  WriteFile(pidFile, std::to_string(other) + "\n");
  std::string output;
  EXPECT_EQ(server.Setup("install", {"--per-member", "4"}, &output), 1) << output;
  EXPECT_NE(output.find("port " + std::to_string(server.port()) + " is in use"), std::string::npos) << output;
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "the other program was signalled";

  // With the server's own pid, the change is made and the server reloaded.
  WriteFile(pidFile, std::to_string(server.pid()) + "\n");
  ASSERT_EQ(server.Setup("install", {"--per-member", "4"}, &output), 0) << output;
  EXPECT_NE(ReadAll(server.ForcedCommand()).find("\nper_member=4\n"), std::string::npos);
  EXPECT_EQ(waitpid(server.pid(), nullptr, WNOHANG), 0) << "the server ended";
  PtySession s(server.dir(), server.Client());
  ASSERT_TRUE(s.WaitFor(MenuShown, 10s)) << s.errors() << server.Log();
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(10s), 0);
}

// sshd's own configuration as Debian ships it, in a test's directory, with
// its drop-in directory and a host key.
void MachineSshd(const fs::path& root) {
  const fs::path etc = root / "etc/ssh";
  fs::create_directories(etc / "sshd_config.d");
  std::string output;
  ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (etc / "ssh_host_ed25519_key").string()},
                       &output),
            0)
      << output;
  WriteFile(etc / "sshd_config", "Include " + (etc / "sshd_config.d").string() + "/*.conf\n" +
                                     "HostKey " + (etc / "ssh_host_ed25519_key").string() + "\n" +
                                     "PidFile " + (root / "run/sshd.pid").string() + "\n"
                                     "KbdInteractiveAuthentication no\nUsePAM yes\nX11Forwarding yes\n"
                                     "PrintMotd no\nAcceptEnv LANG LC_*\n"
                                     "Subsystem sftp /usr/lib/openssh/sftp-server\n");
}

TEST(SshSetup, RefusedInstallLeavesEverythingAsItWas) {
  REQUIRE_SSHD();
  SshServer server;
  const std::string key = server.OtherKey().string() + ".pub";
  const std::string notAKey = (server.dir().Path() / "not_a_key.pub").string();
  WriteFile(notAKey, "ssh-ed25519 this-is-not-base64 x\n");
  // A port another program listens on.
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress();
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(other, 1), 0);
  getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string taken = std::to_string(ntohs(address.sin_port));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{other};
  // The machine's sshd with a drop-in read before the account's block that
  // loosens what it sets: --system-sshd refuses after writing the block,
  // and must take everything back.
  MachineSshd(server.Root());
  WriteFile(server.Root() / "etc/ssh/sshd_config.d/00-loose.conf", "Match all\n    X11Forwarding yes\n    AcceptEnv *\n");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {"an account the script did not make", {"--user", "daemon"}, "remove it first"},
      {"a port out of range", {"--port", "99999"}, "--port must be a number"},
      {"a port another program uses", {"--port", taken}, "is in use"},
      {"no such key file", {"--key", "/nonexistent/alice.pub"}, "no key file"},
      {"a key file with no key", {"--key", key, "--key", notAKey}, "holds no public key"},
      {"no such issue", {"--issue", "/nonexistent/spring"}, "no issue at"},
      {"an idle time that is not one", {"--idle", "forever"}, "--idle takes a time"},
      {"no readers per member", {"--per-member", "0"}, "--per-member must be"},
      {"an address that is not one", {"--listen", "127.0.0.1;touch /tmp/x"}, "--listen takes an IP address"},
      {"the machine's sshd loosening the block", {"--system-sshd", "--key", key}, "x11forwarding no"},
  };
  const auto before = Snapshot(server.Root(), server.account());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(server.Setup("install", c.args, &output), 1) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(Differences(before, Snapshot(server.Root(), server.account())), "");
    // The server still runs, on its port, as it was.
    PtySession s(server.dir(), server.Client());
    EXPECT_TRUE(s.WaitFor(MenuShown, 10s)) << s.errors() << server.Log();
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(10s), 0);
  }
}

TEST(SshSetup, RefusedFirstInstallLeavesNothingBehind) {
  REQUIRE_SSHD();
  RootDir root;
  MachineSshd(root.Path());
  WriteFile(root.Path() / "etc/ssh/sshd_config.d/00-loose.conf", "Match all\n    PermitUserRC yes\n");
  const std::string account = "qelssh" + std::to_string(getpid()) + "f";
  const std::string issue = SampleIssue().string();
  std::string output;
  ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root.Path() / "key").string()}, &output), 0);
  const std::vector<std::string> common = {"install", "--reader", BuiltReader(), "--issue", issue,
                                           "--key", (root.Path() / "key.pub").string(), "--no-start"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {"Debian's news account", {"--user", "news"}, "was not made by this script"},
      {"a refusal found late, after the account was made", {"--user", account, "--system-sshd"}, "permituserrc no"},
  };
  const auto before = Snapshot(root.Path(), account);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = common;
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunSetup(root.Path(), args, &output), 1) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(Differences(before, Snapshot(root.Path(), account)), "");
    EXPECT_EQ(getpwnam(account.c_str()), nullptr);
  }
}

TEST(SshSetup, SystemSshdIsCheckedForWhatItDoesForTheAccount) {
  REQUIRE_SSHD();
  const std::string loose = "Match all\n    X11Forwarding yes\n    PermitUserRC yes\n";
  struct Case {
    const char* name;
    std::string dropIn;  // file name
    std::string text;
    bool accepted;
  };
  // sshd keeps the first value it reads of most settings, so a file read
  // after the block cannot loosen them; AcceptEnv gathers every line.
  const Case cases[] = {
      {"nothing else in sshd_config.d", "", "", true},
      {"a drop-in read after the block", "zz-loose.conf", loose, true},
      {"a drop-in read after the block, adding to AcceptEnv", "zz-env.conf", "Match all\n    AcceptEnv *\n", false},
      {"a drop-in read before the block", "00-loose.conf", loose + "    AcceptEnv *\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootDir root;
    MachineSshd(root.Path());
    if (!c.dropIn.empty()) WriteFile(root.Path() / "etc/ssh/sshd_config.d" / c.dropIn, c.text);
    const std::string account = "qelssh" + std::to_string(getpid()) + "s";
    std::string output;
    const std::vector<std::string> args = {"install", "--system-sshd", "--user", account, "--reader", BuiltReader(),
                                           "--issue", SampleIssue().string()};
    const int status = RunSetup(root.Path(), args, &output);
    const fs::path config = root.Path() / "etc/ssh/sshd_config";
    if (c.accepted) {
      EXPECT_EQ(status, 0) << output;
      std::string effective;
      EXPECT_EQ(RunProgram({"/usr/sbin/sshd", "-T", "-f", config.string(), "-C",
                            "user=" + account + ",host=h,addr=192.0.2.9"},
                           &effective),
                0);
      for (const std::string line : {"x11forwarding no", "permituserrc no", "acceptenv COLORTERM",
                                     "disableforwarding yes", "exposeauthinfo yes"}) {
        EXPECT_NE(effective.find("\n" + line + "\n"), std::string::npos) << line;
      }
      EXPECT_NE(effective.find("forcecommand " + root.Path().string()), std::string::npos);
      // The readers' own server is neither written nor started.
      EXPECT_FALSE(fs::exists(root.Path() / "etc/qel-reader-sshd/sshd_config"));
      // Back to the readers' own server: the block leaves the machine's sshd.
      EXPECT_EQ(RunSetup(root.Path(), {"install", "--own-sshd", "--listen", "127.0.0.1", "--port",
                                       std::to_string(FreePort()), "--no-start"},
                         &output),
                0)
          << output;
      EXPECT_FALSE(fs::exists(root.Path() / "etc/ssh/sshd_config.d/qel-reader.conf"));
      EXPECT_NE(ReadAll(root.Path() / "etc/qel-reader-sshd/sshd_config").find("Match User " + account + "\n"),
                std::string::npos);
      EXPECT_EQ(RunSetup(root.Path(), {"remove"}, &output), 0) << output;
      EXPECT_FALSE(fs::exists(root.Path() / "etc/qel-reader-sshd"));
    } else {
      EXPECT_EQ(status, 1) << output;
      EXPECT_NE(output.find("acceptenv COLORTERM (sshd: acceptenv *; acceptenv COLORTERM)"), std::string::npos)
          << output;
      const bool before = c.dropIn.rfind("00", 0) == 0;
      for (const std::string line : {"x11forwarding no (sshd: x11forwarding yes)", "permituserrc no (sshd: permituserrc yes)"}) {
        EXPECT_EQ(output.find(line) != std::string::npos, before) << output;
      }
      EXPECT_FALSE(fs::exists(root.Path() / "etc/ssh/sshd_config.d/qel-reader.conf"));
    }
    EXPECT_EQ(getpwnam(account.c_str()), nullptr);
  }
}

}  // namespace
}  // namespace qel::ssh
