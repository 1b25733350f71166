// The Linux platform as seen by a user without a home folder: the fallback folder is
// one the test chooses.
#pragma once

#include <string>

#include "platform/linux/linux_platform.h"

namespace kestrale::testing {

class NoHomePlatform : public LinuxPlatform {
 public:
  explicit NoHomePlatform(std::string fallback) : fallback_(std::move(fallback)) {}
  std::optional<std::string> homeDir() override { return std::nullopt; }
  std::string homeFallbackDir() override { return fallback_; }

 private:
  std::string fallback_;
};

}  // namespace kestrale::testing
