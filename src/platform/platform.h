// What the core needs from the operating system. One implementation per OS:
// platform/linux/ (the runnable product here) and platform/windows/.
// The core receives a Platform through App's constructor, never as a global.
//
// Facilities are added by the subsystems that need them, each with its contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A file written piece by piece; closed when destroyed.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes every byte, or answers the system's error text.
  virtual Status write(const char* data, size_t size) = 0;
  // Closes the file; an error that the system reports only now shows here.
  virtual Status close() = 0;
};

// An exclusive lock, held until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// One entry of an archive as its program lists it.
struct ArchiveEntry {
  enum class Kind { File, Folder, Link, Special };
  std::string name;  // as stored in the archive
  Kind kind = Kind::File;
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

  // --- Installation: folders, files, locks, archive programs ---------------

  // The value of InstallInfo.os for this platform.
  virtual std::string osName() = 0;
  // Makes homeFallbackDir() fit to stand in for the home folder. Linux: created 0700
  // when missing, and refused unless it is a real folder (not a link) of this user.
  virtual Status prepareHomeFallback() = 0;
  // Creates a folder with its missing parents (bits 0755). Error: the system's text.
  virtual Status makeDirs(const std::string& path) = 0;
  // Creates a file for reading and writing, truncating one of that name, with the
  // given permission bits before the process's mask. Error: the system's text.
  virtual Result<std::unique_ptr<WritableFile>> createFile(const std::string& path, unsigned mode) = 0;
  // Takes an exclusive lock on `path` (created 0644 when missing, never removed) without
  // waiting. nullptr when someone holds it already, in this process or another.
  virtual Result<std::unique_ptr<FileLock>> tryLockFile(const std::string& path) = 0;
  // The program and arguments that unpack `archive` into `dest`; `extension` is ".7z"
  // or ".zip" (lower case). Nothing is run or looked up yet.
  virtual Command archiveCommand(const std::string& extension, const std::string& archive,
                                 const std::string& dest) = 0;
  // Every entry of an archive as the archive program lists it, in its order. Errors:
  // the program's start error (a missing program gives the platform's not-found
  // text) or "exit status N".
  virtual Result<std::vector<ArchiveEntry>> listArchive(const std::string& archive) = 0;
  // Runs a program with no input and its output discarded, and waits for its end.
  // A program name is looked up on the search path, skipping relative entries.
  // The exit code, or the start's error (a missing program: the not-found text).
  virtual Result<int> runAndWait(const Command& command) = 0;
};

}  // namespace kestrale
