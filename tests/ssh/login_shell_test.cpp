// The account's login shell on its own, with no sshd: a reader over the
// limit is refused at once, never after waiting for a place to come free.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace qel::ssh {
namespace {

using namespace std::chrono_literals;

// The deployed shell with its paths and limits put in as setup.sh puts them.
std::string DeployedShell(const std::string& places, const std::string& reader) {
  std::ifstream in(std::string(QEL_SOURCE_DIR) + "/deploy/ssh/qel-reader-shell");
  std::stringstream out;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("reader=")) line = "reader=" + reader;
    if (line.starts_with("places=")) line = "places=" + places;
    if (line.starts_with("max_readers=")) line = "max_readers=1";
    out << line << '\n';
  }
  return out.str();
}

// True when a process waits in the kernel for a lock on the file `inode`:
// /proc/locks shows each waiter as a line with "->".
bool SomeoneWaitsFor(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string suffix = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(suffix) != std::string::npos) return true;
  }
  return false;
}

// The one place there is, held by another reader. The shell must refuse
// while the place is still held: should it wait for the lock instead, the
// test frees the place the moment it sees the wait, and the shell then
// runs the reader, which fails the test by the order of events alone.
TEST(LoginShell, OverTheLimitItRefusesWithoutWaitingForAPlace) {
  TempDir dir;
  const std::string places = (dir.Path() / "places").string();
  ASSERT_EQ(::mkdir(places.c_str(), 0700), 0);
  dir.Write("reader", "#!/bin/sh\necho reader started\n");
  ASSERT_EQ(::chmod((dir.Path() / "reader").c_str(), 0755), 0);
  dir.Write("shell", DeployedShell(places, (dir.Path() / "reader").string()));

  const std::string all = places + "/all.1";
  const int held = ::open(all.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  struct stat status {};
  ASSERT_EQ(::fstat(held, &status), 0);

  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t shell = ::fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::dup2(output[1], 1);
    ::dup2(output[1], 2);
    ::setenv("SSH_CONNECTION", "127.0.0.9 40000 127.0.0.1 2222", 1);
    ::unsetenv("SSH_USER_AUTH");
    const std::string script = (dir.Path() / "shell").string();
    ::execl("/bin/sh", "sh", script.c_str(), "-c", "anything", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);

  bool freed = false;
  int wstatus = 0;
  for (int tries = 0; tries < 3000; ++tries) {  // 30 s at most
    if (::waitpid(shell, &wstatus, WNOHANG) == shell) break;
    if (!freed && SomeoneWaitsFor(status.st_ino)) {
      ::close(held);
      freed = true;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!freed) ::close(held);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(output[0]);

  ASSERT_TRUE(WIFEXITED(wstatus)) << "the shell did not end within 30 s";
  EXPECT_FALSE(freed) << "the shell waited for a place";
  EXPECT_EQ(WEXITSTATUS(wstatus), 75) << said;
  EXPECT_EQ(said, "qel-reader: all 1 places for readers are taken; try again later\n");
}

}  // namespace
}  // namespace qel::ssh
