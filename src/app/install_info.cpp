/*
 * Derives the default install folder from the platform's home folder and reports what it holds by
 * checking whether files are present.
 */
#include "app/install_info.h"

#include <filesystem>
#include <system_error>

#include "app/app.h"

namespace kestrale {

std::string wowInstallDir(Platform& platform) {
  const std::string home = platform.homeDir().value_or(platform.homeFallbackDir());
  return platform.joinPath(platform.joinPath(home, "Kestrale"), "WoW");
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

InstallInfo App::GetInstallInfo() {
  InstallInfo info;
  info.OS = platform_.osName();
  info.Compatible = true;
  info.InstallDir = wowInstallDir(platform_);
  info.StandardInstalled = pathExists(platform_.joinPath(info.InstallDir, kWowExe));
  // HD counts as installed when the marker file is present, or when an "HD" subfolder holds
  // Wow.exe; either check alone is enough.
  info.HDInstalled = pathExists(platform_.joinPath(info.InstallDir, kHdMarker)) ||
                     pathExists(platform_.joinPath(platform_.joinPath(info.InstallDir, "HD"), kWowExe));
  return info;
}

// An empty path is refused before the file system is asked.
bool App::ValidateWowPath(const std::string& path) { return !path.empty() && pathExists(path); }

}  // namespace kestrale
