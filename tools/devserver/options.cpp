/*
 * Turns the argument list into Options, checking each value, and supplies the usage text and the
 * default cache location. parseOptions walks the arguments in order: the two flags take no value,
 * and every other name consumes the argument after it. Defaults are filled in after the walk, and
 * the key path is derived from the cache directory, so --cache also moves the signing key unless
 * --signing-key is given. Number parsing is strict: the whole text must be a number, with at most
 * one size suffix allowed for sizes.
 */
#include "options.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <limits>

namespace kestrale::devserver {

const char* const kUsage =
    "usage: kestrale-devserver [--port N] [--control-port N] [--cache DIR]\n"
    "                          [--client-size BYTES] [--hd-size BYTES] [--latest-version V]\n"
    "                          [--signing-key FILE] [--reply-delay-ms N]\n"
    "       kestrale-devserver --print-public-key [--signing-key FILE] [--cache DIR]\n"
    "Prints the service port on the first line and the control port on the second.\n"
    "Sizes accept K, M and G suffixes (binary multiples).\n";

// The leading-digit test rejects signs and spaces that stoull would accept; "-1" would otherwise
// wrap around to a huge value. Example: for "300M" stoull reads 300 with used 3, the rest "M"
// selects 1048576, and the result is 314572800. A rest such as ".5G" is rejected.
bool parseSize(const std::string& text, uint64_t& out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (...) {
    return false;
  }
  uint64_t multiple = 1;
  std::string rest = text.substr(used);
  if (rest == "K" || rest == "k") multiple = 1024ULL;
  else if (rest == "M" || rest == "m") multiple = 1024ULL * 1024;
  else if (rest == "G" || rest == "g") multiple = 1024ULL * 1024 * 1024;
  else if (!rest.empty()) return false;
  // Dividing the maximum by the multiple rejects products that would overflow, without ever
  // computing them.
  if (value > std::numeric_limits<uint64_t>::max() / multiple) return false;
  out = value * multiple;
  return true;
}

namespace {

// The bounds are inclusive. The end pointer must reach the terminator, so "80x" fails. An
// out-of-range text saturates strtol at LONG_MAX or LONG_MIN, which then fails the bounds test.
bool parseInt(const std::string& text, int low, int high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

// XDG_CACHE_HOME is used only when it is an absolute path; the /tmp fallback includes the user id
// so that different users get separate directories.
std::string defaultCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kestrale-devserver";
  return "/tmp/kestrale-devserver-" + std::to_string(getuid());
}

bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") { out.help = true; continue; }
    if (name == "--print-public-key") { out.printPublicKey = true; continue; }
    // Reached only by a name that needs a value but is the last argument. Names starting with "--"
    // report a missing value; anything else is reported as unknown.
    if (i + 1 >= args.size()) {
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
      return false;
    }
    // The next argument is taken as the value even if it looks like an option: "--cache --port"
    // sets the cache directory to "--port".
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--port") ok = parseInt(value, 0, 65535, out.port);
    else if (name == "--control-port") ok = parseInt(value, 0, 65535, out.controlPort);
    else if (name == "--cache") out.cacheDir = value;
    else if (name == "--signing-key") out.signingKeyPath = value;
    else if (name == "--client-size") ok = parseSize(value, out.clientSize) && out.clientSize > 0;
    else if (name == "--hd-size") ok = parseSize(value, out.hdSize) && out.hdSize > 0;
    else if (name == "--latest-version") ok = !value.empty();
    else if (name == "--reply-delay-ms") ok = parseInt(value, 0, 600000, out.replyDelayMs);
    else {
      error = "unknown option " + name;
      return false;
    }
    // The version is stored only once it is known to be non-empty.
    if (name == "--latest-version" && ok) out.latestVersion = value;
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  // Defaults are applied after the loop, so the order of --cache and --signing-key does not
  // matter.
  if (out.cacheDir.empty()) out.cacheDir = defaultCacheDir();
  if (out.signingKeyPath.empty()) out.signingKeyPath = out.cacheDir + "/updater-signing.key";
  return true;
}

}  // namespace kestrale::devserver
