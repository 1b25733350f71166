/*
 * Finds the user's folders and the running program on Linux, and cleans paths lexically without
 * touching the file system. homeDir and tempDir prefer environment variables and pass their values
 * through cleanPath, which joinPath also ends with. tokenKeyDir builds on homeDir. makePrivateDir
 * creates each prefix of a path in turn, then checks that the whole path is a folder.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace kestrale {

// HOME wins when it is set and non-empty; otherwise the password entry of the real uid is used,
// read into a 16384-byte buffer; nullopt when neither gives a folder.
std::optional<std::string> LinuxPlatform::homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return cleanPath(home);
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return cleanPath(found->pw_dir);
  }
  return std::nullopt;
}

std::string LinuxPlatform::homeFallbackDir() { return "/var/tmp/kestrale-" + std::to_string(getuid()); }

std::string LinuxPlatform::tempDir() {
  if (const char* t = std::getenv("TMPDIR"); t && *t) return cleanPath(t);
  return "/tmp";
}

Result<std::string> LinuxPlatform::executablePath() {
  std::vector<char> buf(4096);
  // One byte is kept back from readlink's limit; readlink adds no terminating NUL, so the returned
  // length n builds the string.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n < 0) return Result<std::string>::Error(std::strerror(errno));
  return std::string(buf.data(), static_cast<size_t>(n));
}

int64_t LinuxPlatform::processId() { return static_cast<int64_t>(getpid()); }

std::string LinuxPlatform::joinPath(std::string_view base, std::string_view name) {
  // An empty side is never joined, so no stray '/' appears: joinPath("", "a") gives "a", not "/a".
  if (base.empty()) return cleanPath(name);
  if (name.empty()) return cleanPath(base);
  std::string joined(base);
  joined += '/';
  joined += name;
  return cleanPath(joined);
}

// Lexical cleaning: collapses separators, drops ".", resolves ".." against the
// previous element, and never leaves a trailing separator (except for "/").
std::string LinuxPlatform::cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A ".." removes the previous element unless that is itself ".."; in a rooted path a ".."
      // with nothing to remove is dropped, so "/../a" gives "/a", while "../../a" keeps both.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  if (rooted) out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // A path whose elements all cancel, as "a/.." does, gives ".".
  if (out.empty()) out = ".";
  return out;
}

std::optional<std::string> tokenKeyDir() {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one falls back to the home folder.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/kestrale";
  LinuxPlatform p;
  auto home = p.homeDir();
  if (!home) return std::nullopt;
  return *home + "/.config/kestrale";
}

Status makePrivateDir(const std::string& path) {
  std::string partial;
  size_t i = 0;
  // i <= size lets the last pass make the whole path. For "/a/b" the prefixes are "", "/a" and
  // "/a/b", and the empty one is skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    partial = path.substr(0, j);
    // EEXIST is accepted for every prefix, file or folder alike; the stat below is what refuses a
    // final path that is not a folder.
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::Error(std::strerror(errno));
    }
    i = j + 1;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Status::Error(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Status::Error(std::strerror(ENOTDIR));
  return {};
}

}  // namespace kestrale
