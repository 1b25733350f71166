// Command line of kestrale-devserver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrale::devserver {

struct Options {
  int port = 47800;            // 0 picks a free port
  int controlPort = 0;         // 0 picks a free port
  std::string cacheDir;        // generated archives
  std::string signingKeyPath;  // Ed25519 secret key of the updater, created when missing
  uint64_t clientSize = 3 * 1024 * 1024;
  uint64_t hdSize = 2 * 1024 * 1024;
  std::string latestVersion = "1.0.16";
  int replyDelayMs = 2000;     // how long the innkeeper takes to answer
  bool printPublicKey = false;
  bool help = false;
};

// Fills Options from argv; an error text on a bad or unknown option.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// "3000000", "64K", "300M", "1G" (binary multiples).
bool parseSize(const std::string& text, uint64_t& out);

std::string defaultCacheDir();

extern const char* const kUsage;

}  // namespace kestrale::devserver
