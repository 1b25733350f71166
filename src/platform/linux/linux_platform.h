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

  // Installation (install_linux.cpp, archive_linux.cpp, process_linux.cpp).
  std::string osName() override;
  Status prepareHomeFallback() override;
  Status makeDirs(const std::string& path) override;
  Result<std::unique_ptr<WritableFile>> createFile(const std::string& path, unsigned mode) override;
  Result<std::unique_ptr<FileLock>> tryLockFile(const std::string& path) override;
  Command archiveCommand(const std::string& extension, const std::string& archive,
                         const std::string& dest) override;
  Result<std::vector<ArchiveEntry>> listArchive(const std::string& archive) override;
  Result<int> runAndWait(const Command& command) override;
};

// The folder holding the token key: $XDG_CONFIG_HOME/kestrale (default ~/.config/kestrale).
std::optional<std::string> tokenKeyDir();

// Creates a folder (and its parents) with mode 0700 when missing.
Status makePrivateDir(const std::string& path);

// Creates one folder 0700 when missing; an error unless it then is a real folder (not
// a link) that belongs to the current user.
Status preparePrivateDir(const std::string& path);

// The full path of a program: a name with a "/" is taken as it is; any other name is
// looked up in the absolute entries of PATH (relative and empty entries are skipped).
// Error: "<name>: " followed by the system's not-found text.
Result<std::string> findProgram(const std::string& name);

// The entries of `7z l -slt` output, in its order; an error when it cannot be read.
Result<std::vector<ArchiveEntry>> parseSevenZipListing(const std::string& text);

}  // namespace kestrale
