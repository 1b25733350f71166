// The Linux platform layer: the runnable product on these machines.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kestrale {

class LinuxPlatform : public Platform {
 public:
  std::optional<std::string> homeDir() override;
  std::string homeFallbackDir() override;
  std::string tempDir() override;
  Result<std::string> executablePath() override;
  int64_t processId() override;
  std::string joinPath(std::string_view base, std::string_view name) override;
  std::string cleanPath(std::string_view path) override;
  std::optional<std::string> protectToken(const std::string& token) override;
  std::optional<std::string> unprotectToken(const std::string& protectedText) override;
};

// The folder holding the token key: $XDG_CONFIG_HOME/kestrale (default ~/.config/kestrale).
std::optional<std::string> tokenKeyDir();

// Creates a folder (and its parents) with mode 0700 when missing.
Status makePrivateDir(const std::string& path);

}  // namespace kestrale
