// Starts the real kestrale-devserver for a test and talks to it over 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace kestrale::devserver::testing {

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class DevserverProcess {
 public:
  // Starts the server with `--port 0` and the given extra arguments, and waits for its
  // two port lines. Aborts the test program when it does not come up.
  explicit DevserverProcess(std::vector<std::string> extraArgs = {});
  ~DevserverProcess();

  int port() const { return port_; }
  int controlPort() const { return controlPort_; }
  pid_t pid() const { return pid_; }
  // Sends the signal and answers the exit status (as waitpid reports it).
  int stop(int signal);

  httplib::Client client() const;
  httplib::Client control() const;

  // Control API helpers.
  int addFault(const nlohmann::json& fault) const;
  void clearFaults() const;
  nlohmann::json requests() const;
  void clearLog() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int controlPort_ = 0;
  int stdoutFd_ = -1;
};

// A token for `username` / `password`, or empty.
std::string signIn(httplib::Client& client, const std::string& username, const std::string& password);

// A new account with a unique name (prefix + counter); answers its name.
std::string registerFresh(httplib::Client& client, const std::string& prefix);

nlohmann::json parse(const std::string& body);
httplib::Headers bearer(const std::string& token);

}  // namespace kestrale::devserver::testing
