/*
 * Builds the two download archives from files of random bytes. prepareArchives picks a cache path
 * for each size. makeArchive then lays out a staging folder through a stage function, packs it by
 * running 7z through runProgram, and renames the result into place. writeRandomFile writes a short
 * signature prefix before the random fill. An archive already in the cache is reused, and the
 * staging and partial names carry the process id so servers sharing the cache keep apart.
 */
#include "archives.h"

#include <sodium.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kestrale::devserver {

namespace {

// Bumped whenever the archives' contents change, so stale caches are not reused.
constexpr const char* kLayoutVersion = "v1";

bool writeRandomFile(const fs::path& path, uint64_t size, const std::string& prefix, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot create " + path.string();
    return false;
  }
  // The prefix is written first and cut to the file size: a size of 1 writes only the "M" of "MZ",
  // and left is then 0.
  out.write(prefix.data(), static_cast<std::streamsize>(std::min<uint64_t>(prefix.size(), size)));
  uint64_t left = size > prefix.size() ? size - prefix.size() : 0;
  // Writing in 1 MiB chunks bounds memory whatever the file size.
  std::vector<unsigned char> buffer(1 << 20);
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    randombytes_buf(buffer.data(), n);
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  // Closing flushes the stream, so a failed final write shows up in the stream state checked next.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool writeTextFile(const fs::path& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) error = "cannot write " + path.string();
  return static_cast<bool>(out);
}

// Takes total/divisor, capped: part(10 MiB, 256 KiB, 4) is 256 KiB, and part(100, 256 KiB, 4) is
// 25.
uint64_t part(uint64_t total, uint64_t cap, uint64_t divisor) { return std::min(cap, total / divisor); }

bool stageClient(const fs::path& root, uint64_t size, std::string& error) {
  fs::path game = root / "WoW-3.3.5a";
  std::error_code ec;
  fs::create_directories(game / "Data" / "frFR", ec);
  fs::create_directories(game / "WTF", ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  uint64_t exe = part(size, 256 * 1024, 4);
  uint64_t locale = part(size, 128 * 1024, 8);
  // exe is at most a quarter of size and locale at most an eighth, so common cannot underflow: a
  // size of 100 gives exe 25, locale 12 and common 63.
  uint64_t common = size - exe - locale;
  return writeRandomFile(game / "Wow.exe", exe, "MZ", error) &&
         writeRandomFile(game / "Data" / "common.MPQ", common, "MPQ\x1a", error) &&
         writeRandomFile(game / "Data" / "frFR" / "locale-frFR.MPQ", locale, "MPQ\x1a", error) &&
         writeTextFile(game / "Data" / "frFR" / "realmlist.wtf",
                       "set realmlist 127.0.0.1\r\nset patchlist 127.0.0.1\r\n", error) &&
         writeTextFile(game / "WTF" / "Config.wtf", "SET locale \"frFR\"\r\nSET gxWindow \"1\"\r\n", error);
}

bool stageHd(const fs::path& root, uint64_t size, std::string& error) {
  std::error_code ec;
  fs::create_directories(root / "Data", ec);
  fs::create_directories(root / "Interface" / "HD", ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // lichking.MPQ gets whatever the textures leave, which is at least three quarters of size.
  uint64_t textures = part(size, 256 * 1024, 4);
  return writeRandomFile(root / "Data" / "lichking.MPQ", size - textures, "MPQ\x1a", error) &&
         writeRandomFile(root / "Interface" / "HD" / "textures-hd.MPQ", textures, "MPQ\x1a", error);
}

// Stages the files, packs them with 7z and moves the archive into place atomically, so
// servers started side by side on one cache never see half an archive.
bool makeArchive(const fs::path& target, const std::string& type,
                 bool (*stage)(const fs::path&, uint64_t, std::string&), uint64_t size,
                 const std::vector<std::string>& members, std::string& error) {
  std::string tag = std::to_string(getpid());
  fs::path staging = target.parent_path() / ("staging-" + tag + "-" + type);
  fs::path partial = target.parent_path() / (tag + ".partial." + type);
  std::error_code ec;
  // Removing the staging folder first clears leftovers from an earlier run that had the same
  // process id.
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  // stage runs only when the folder was created.
  bool ok = !ec && stage(staging, size, error);
  if (ec) error = ec.message();
  if (ok) {
    // -t sets the format, -mx0 stores without compression, -bd turns off the progress indicator
    // and -y answers yes to prompts. members are paths relative to staging, because runProgram
    // changes into that folder.
    std::vector<std::string> args = {"7z", "a", "-t" + type, "-mx0", "-bd", "-y", partial.string()};
    args.insert(args.end(), members.begin(), members.end());
    error = runProgram(args, staging.string());
    ok = error.empty();
  }
  if (ok) {
    // partial sits in the same folder as target, so the rename replaces the target in one step.
    fs::rename(partial, target, ec);
    if (ec) {
      error = ec.message();
      ok = false;
    }
  }
  // Cleanup runs on every path; after a successful rename, partial no longer exists and removing
  // it does nothing.
  fs::remove_all(staging, ec);
  fs::remove(partial, ec);
  return ok;
}

}  // namespace

std::string runProgram(const std::vector<std::string>& args, const std::string& workDir) {
  std::vector<char*> argv;
  // argv points into the strings held by args, which outlive the exec call; execvp needs the
  // trailing null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    // In the child, stdin, stdout and stderr go to /dev/null, so the program's output is
    // discarded.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // Exit codes 126 and 127 tell a bad workDir apart from a program that could not be executed.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return args[0] + ": not found on the search path";
  // A child ended by a signal has no exit code, so the message reports -1.
  return args[0] + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

bool prepareArchives(const std::string& cacheDir, uint64_t clientSize, uint64_t hdSize, Archives& out,
                     std::string& error) {
  fs::path dir = fs::path(cacheDir) / ("archives-" + std::string(kLayoutVersion));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  // The size in each file name lets archives of different sizes coexist in one cache folder.
  fs::path client = dir / ("WoW-" + std::to_string(clientSize) + ".zip");
  fs::path hd = dir / ("WoWTLK-HD-" + std::to_string(hdSize) + ".7z");
  if (!fs::exists(client) && !makeArchive(client, "zip", stageClient, clientSize, {"WoW-3.3.5a"}, error)) {
    return false;
  }
  if (!fs::exists(hd) && !makeArchive(hd, "7z", stageHd, hdSize, {"Data", "Interface"}, error)) {
    return false;
  }
  out.clientZip = client.string();
  out.hdPack = hd.string();
  return true;
}

}  // namespace kestrale::devserver
