// Child processes: found on the search path, started directly (never through a shell),
// with no input; their output is discarded or captured, and their end is awaited.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/linux/process_linux.h"
#include "platform/linux/sys_error.h"

// environ is passed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace kestrale {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // Only a regular file this process may execute counts; a folder with its x bit set is skipped.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string searchPath() {
  // A set PATH, even an empty one, is used as it stands; only an unset PATH falls back to the
  // system's default path.
  if (const char* p = std::getenv("PATH")) return p;
  // The first confstr call returns the size including the NUL, the second fills the string, and
  // the NUL is then dropped.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  confstr(_CS_PATH, fallback.data(), fallback.size());
  if (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
  return fallback;
}

// Pairs init with destroy, so the file actions are released on every return path of runProgram.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

// Relative entries would make the program depend on the folder the launcher runs in.
Result<std::string> findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string path = searchPath();
  size_t i = 0;
  // i <= size lets the entry after the last ':' be tried; empty and relative entries are skipped,
  // so with PATH "bin:/usr/bin" only /usr/bin/<name> is tried.
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    const std::string dir = path.substr(i, j - i);
    if (!dir.empty() && dir.front() == '/') {
      // A trailing '/' on the entry is not doubled.
      const std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    i = j + 1;
  }
  return Result<std::string>::Error(name + ": " + sysErrorText(ENOENT));
}

Result<int> runProgram(const Command& command, std::string* output) {
  auto program = findProgram(command.program);
  if (!program.ok()) return program.status();

  int pipeFds[2] = {-1, -1};
  // With O_CLOEXEC both pipe ends close at exec in the child, leaving descriptor 1 (made by dup2,
  // which clears the flag) as its only write end.
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return Result<int>::Error(sysErrorText(errno));

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (output) {
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  if (!command.workDir.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), command.workDir.c_str());

  std::vector<char*> argv;
  // argv[0] is the name as the caller gave it, while the spawned path is the resolved one.
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawnError = posix_spawn(&pid, program.value().c_str(), actions.get(), nullptr, argv.data(), environ);
  // The parent's write end is closed right after the spawn, so the read loop sees end of file once
  // the child's output is closed.
  if (output) ::close(pipeFds[1]);
  if (spawnError != 0) {
    if (output) ::close(pipeFds[0]);
    return Result<int>::Error(command.program + ": " + sysErrorText(spawnError));
  }

  if (output) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n > 0) {
        output->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(pipeFds[0]);
  }

  int status = 0;
  // waitpid is retried on EINTR, so a signal to this process does not lose the child's status.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Result<int>::Error(sysErrorText(errno));
  }
  // A killed child gives an error text rather than an exit code; when sigdescr_np has no name, the
  // signal number is used.
  if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));
    return Result<int>::Error(std::string("signal: ") + (name ? name : std::to_string(WTERMSIG(status)).c_str()));
  }
  return WEXITSTATUS(status);
}

Result<int> LinuxPlatform::runAndWait(const Command& command) { return runProgram(command, nullptr); }

}  // namespace kestrale
