/*
 * Runs the devserver binary as a child process for one test and wraps the ways a test talks to it.
 * The constructor forks and execs the binary with port 0 and the shared cache folder. It then
 * reads the public port and the control port from the first two lines of the child's stdout.
 * client() reaches the public port, and the fault and log helpers post to the control port. stop()
 * or the destructor signals the child and reaps it. The free helpers parse bodies without
 * throwing, build Bearer headers, sign in, and register uniquely named accounts.
 */
#include "devserver_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kestrale::devserver::testing {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing six X characters in place, so the pattern must be a writable
  // buffer and afterwards holds the created folder's path.
  std::string pattern = std::filesystem::temp_directory_path() / "kestrale-devserver-test-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Reads one byte at a time so nothing past the newline is taken from the pipe; at end of file it
// returns what it has, possibly an empty string.
std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

// Archives are shared by every test process (generation is atomic), so they are made once.
std::string sharedCacheDir() { return KESTRALE_DEVSERVER_TEST_CACHE; }

}  // namespace

DevserverProcess::DevserverProcess(std::vector<std::string> extraArgs) {
  // Port 0 lets the server choose free ports and report them on stdout; the extra arguments are
  // appended after these fixed ones.
  std::vector<std::string> args = {KESTRALE_DEVSERVER_PATH, "--port", "0", "--cache", sharedCacheDir(),
                                   "--reply-delay-ms", "200"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  int out[2];
  if (pipe(out) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    // In the child, stdout becomes the pipe's write end, and both original descriptors are closed
    // so the parent sees end of file once the child exits.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the atexit handlers and stdio buffers copied from
    // the parent, and 127 marks the failed exec.
    _exit(127);
  }
  // The parent must drop its write end, otherwise readLine would block forever if the child died
  // before printing its ports.
  close(out[1]);
  stdoutFd_ = out[0];
  port_ = std::atoi(readLine(stdoutFd_).c_str());
  controlPort_ = std::atoi(readLine(stdoutFd_).c_str());
  // A child that never printed gives an empty line, atoi turns it into 0, and the whole test
  // program aborts.
  if (port_ <= 0 || controlPort_ <= 0) {
    std::fprintf(stderr, "kestrale-devserver did not start\n");
    std::abort();
  }
}

DevserverProcess::~DevserverProcess() {
  // After an explicit stop() pid_ is -1, so the child is not signalled or waited for twice.
  if (pid_ > 0) stop(SIGTERM);
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

int DevserverProcess::stop(int signal) {
  int status = -1;
  if (pid_ <= 0) return status;
  kill(pid_, signal);
  // Blocks until the child has exited; the raw status is returned for WIFEXITED and WEXITSTATUS.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

httplib::Client DevserverProcess::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return c;
}

httplib::Client DevserverProcess::control() const { return httplib::Client("127.0.0.1", controlPort_); }

int DevserverProcess::addFault(const nlohmann::json& fault) const {
  auto res = control().Post("/faults", fault.dump(), "application/json");
  // A missing answer or any status other than 200 throws, with the server's body in the message
  // when there is one.
  if (!res || res->status != 200) throw std::runtime_error("fault refused: " + (res ? res->body : "no answer"));
  return parse(res->body)["id"];
}

void DevserverProcess::clearFaults() const { control().Delete("/faults"); }

nlohmann::json DevserverProcess::requests() const {
  auto res = control().Get("/log");
  // With no answer this yields a null json, which tests see as empty.
  return res ? parse(res->body)["requests"] : nlohmann::json();
}

void DevserverProcess::clearLog() const { control().Delete("/log"); }

// Passing false as the third argument makes a malformed body come back as a discarded value
// instead of throwing.
nlohmann::json parse(const std::string& body) { return nlohmann::json::parse(body, nullptr, false); }

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

std::string signIn(httplib::Client& client, const std::string& username, const std::string& password) {
  nlohmann::json body = {{"username", username}, {"password", password}};
  auto res = client.Post("/api/launcher/auth", body.dump(), "application/json");
  if (!res) return {};
  nlohmann::json answer = parse(res->body);
  // The token is returned only when the answer has ok set to true; any other answer gives an empty
  // string.
  return answer.value("ok", false) ? answer.value("token", "") : "";
}

std::string registerFresh(httplib::Client& client, const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Builds names such as ami345_0, then ami345_1, for prefix ami in process 12345; the result must
  // still fit the 3 to 16 character name rule.
  std::string name = prefix + std::to_string(getpid() % 1000) + "_" + std::to_string(counter++);
  nlohmann::json body = {{"username", name},
                         {"email", name + "@example.test"},
                         {"password", "motdepasse"},
                         {"skillLevel", 1},
                         {"hardcore", false}};
  auto res = client.Post("/api/register", body.dump(), "application/json");
  if (!res || res->status != 201) throw std::runtime_error("registration of " + name + " failed");
  return name;
}

}  // namespace kestrale::devserver::testing
