// Where the web view keeps the page's storage: a folder named after the executable's
// file name, so a renamed executable starts with empty storage.
#include <cstdlib>

#include "host/gtk/host_parts.h"
#include "platform/linux/linux_platform.h"

namespace kestrale {

Result<std::string> pageDataDir(Platform& platform) {
  Result<std::string> exe = platform.executablePath();
  if (!exe.ok()) return exe.status();
  gchar* base = g_path_get_basename(exe.value().c_str());
  const std::string exeName = base;
  g_free(base);

  std::string dataHome;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {  // a relative value is invalid and ignored
    dataHome = xdg;
  } else {
    const std::string home = platform.homeDir().value_or(platform.homeFallbackDir());
    dataHome = platform.joinPath(platform.joinPath(home, ".local"), "share");
  }
  const std::string dir = platform.joinPath(dataHome, exeName);
  Status made = makePrivateDir(dir);
  if (!made.ok()) return made;
  return dir;
}

}  // namespace kestrale
