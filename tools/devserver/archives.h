// The download host's client archives, generated once per size into a cache folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrale::devserver {

struct Archives {
  std::string clientZip;  // WoW.zip: everything inside the one folder "WoW-3.3.5a"
  std::string hdPack;     // WoWTLK-HD.7z: HD files at the archive's root
};

// Makes (or finds in `cacheDir`) both archives with the `7z` program. Their contents are
// incompressible random data stored without compression, so generation stays fast and
// each archive is about the requested size. False with an error text on failure.
bool prepareArchives(const std::string& cacheDir, uint64_t clientSize, uint64_t hdSize, Archives& out,
                     std::string& error);

// Runs a program found on the search path in `workDir`, its output discarded.
// Empty on success, else why it failed.
std::string runProgram(const std::vector<std::string>& args, const std::string& workDir);

}  // namespace kestrale::devserver
