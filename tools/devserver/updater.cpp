/*
 * Builds the signed Linux updater the server hands out and keeps the Ed25519 key that signs it,
 * using libsodium. loadOrCreateSigningKey comes first: it reads a hex secret key from disk, or
 * creates a new pair in a freshly created 0600 file, and in both cases fills the public half.
 * signedUpdater then takes the shell script from updaterScript for one processor name and appends
 * a detached signature over every script byte. knownUpdaterArch decides which processor names get
 * a file, and publicHex renders the public key as hex text.
 */
#include "updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrale::devserver {

namespace {

// sodium_bin2hex writes a terminating NUL, so the buffer gets one extra byte that pop_back
// removes. For example, 32 bytes give 64 hex digits.
std::string toHex(const unsigned char* data, size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

bool createKeyFile(const std::string& path, SigningKey& out, std::string& error) {
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // Errors from creating directories are ignored here; a missing parent then surfaces as the open
  // failure below.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  crypto_sign_keypair(out.pub.data(), out.secret.data());
  std::string text = toHex(out.secret.data(), out.secret.size()) + "\n";
  // O_EXCL makes open fail if the file already exists, so an existing key file is never
  // overwritten. Mode 0600 limits access to the owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // A short write counts as a failure just like an error return.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  close(fd);
  return ok;
}

// The development updater: it records its arguments, waits for the launcher to end and
// starts it again. This host has no new launcher build to install, so nothing is replaced.
std::string updaterScript(const std::string& arch) {
  // The script takes flag and value pairs two at a time and polls the given pid once a second, at
  // most 30 times. It then restarts the target in the background, but only when the target is
  // executable and the user is not root, and appends all its output to the log.
  return "#!/bin/sh\n"
         "# Kestrale launcher updater (development build, linux-" + arch + ").\n"
         "# Arguments: --pid N --target PATH --url URL --log PATH\n"
         "pid=''; target=''; url=''; log=/dev/null\n"
         "while [ $# -ge 2 ]; do\n"
         "  case \"$1\" in\n"
         "    --pid) pid=$2 ;;\n"
         "    --target) target=$2 ;;\n"
         "    --url) url=$2 ;;\n"
         "    --log) log=$2 ;;\n"
         "  esac\n"
         "  shift 2\n"
         "done\n"
         "{\n"
         "  echo \"updater: pid=$pid target=$target url=$url\"\n"
         "  n=0\n"
         "  while [ -n \"$pid\" ] && kill -0 \"$pid\" 2>/dev/null && [ $n -lt 30 ]; do sleep 1; n=$((n + 1)); done\n"
         "  echo \"updater: launcher ended; development build, nothing to replace\"\n"
         "  if [ -n \"$target\" ] && [ -x \"$target\" ] && [ \"$(id -u)\" -ne 0 ]; then\n"
         "    \"$target\" >/dev/null 2>&1 &\n"
         "    echo \"updater: restarted $target\"\n"
         "  fi\n"
         "} >>\"$log\" 2>&1\n"
         "exit 0\n";
}

}  // namespace

std::string SigningKey::publicHex() const { return toHex(pub.data(), pub.size()); }

bool loadOrCreateSigningKey(const std::string& path, SigningKey& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    // Only a missing file leads to creating a key; any other reason the file cannot be opened is
    // reported as an error.
    if (errno != ENOENT) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    return createKeyFile(path, out, error);
  }
  std::string hex;
  in >> hex;
  size_t used = 0;
  // The token must decode to exactly the secret-key size and be exactly twice that many hex
  // digits. For the 64-byte secret that means 128 digits, so a short key or trailing characters
  // are rejected.
  if (sodium_hex2bin(out.secret.data(), out.secret.size(), hex.data(), hex.size(), nullptr, &used, nullptr) != 0 ||
      used != out.secret.size() || hex.size() != out.secret.size() * 2) {
    error = path + " does not hold an Ed25519 secret key (" + std::to_string(out.secret.size() * 2) +
            " hex digits)";
    return false;
  }
  // The public key is derived from the secret, which is why the file only stores the secret half.
  crypto_sign_ed25519_sk_to_pk(out.pub.data(), out.secret.data());
  return true;
}

std::string signedUpdater(const SigningKey& key, const std::string& arch) {
  std::string file = updaterScript(arch);
  // The detached signature is crypto_sign_BYTES long and covers the script alone, before anything
  // is appended.
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       key.secret.data());
  file.append(reinterpret_cast<const char*>(signature), sizeof signature);
  return file;
}

// This is an exact, case-sensitive comparison, so only these two spellings are accepted.
bool knownUpdaterArch(const std::string& arch) { return arch == "x86_64" || arch == "aarch64"; }

}  // namespace kestrale::devserver
