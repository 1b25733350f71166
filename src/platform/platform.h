// What the core needs from the operating system. One implementation per OS:
// platform/linux/ (the runnable product here) and platform/windows/.
// The core receives a Platform through App's constructor, never as a global.
//
// Facilities are added by the subsystems that need them, each with its contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kestrale {

// A program with its arguments, started directly (never through a shell).
struct Command {
  std::string program;  // a path, or a name looked up on the search path
  std::vector<std::string> args;
  std::string workDir;  // empty: the launcher's own
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Folders and paths -------------------------------------------------

  // The current user's home folder; nullopt when it cannot be determined.
  virtual std::optional<std::string> homeDir() = 0;
  // The folder that stands in for the home folder when there is none.
  virtual std::string homeFallbackDir() = 0;
  // The user's temporary folder.
  virtual std::string tempDir() = 0;
  // Full path of the running executable, or the system's error text.
  virtual Result<std::string> executablePath() = 0;
  virtual int64_t processId() = 0;

  // Joins with the platform's separator and cleans the result the platform's usual
  // way: no doubled separator, no trailing separator, "." and ".." resolved lexically.
  virtual std::string joinPath(std::string_view base, std::string_view name) = 0;
  virtual std::string cleanPath(std::string_view path) = 0;

  // --- Token protection --------------------------------------------------

  // Protects a token for the current user on this machine; standard base64 text.
  // nullopt when the protection fails. Nothing about tokens is ever logged.
  virtual std::optional<std::string> protectToken(const std::string& token) = 0;
  // The token, or nullopt when the text is not base64, is damaged, or was protected
  // for another user, machine or key.
  virtual std::optional<std::string> unprotectToken(const std::string& protectedText) = 0;
};

}  // namespace kestrale
