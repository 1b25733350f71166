// The default install folder and what it holds.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kestrale {

inline constexpr const char* kWowExe = "Wow.exe";
inline constexpr const char* kHdMarker = ".kestrale-hd";

// The home folder (or, when there is none, the platform's fallback) joined with
// "Kestrale" and "WoW". Only the download creates it.
std::string wowInstallDir(Platform& platform);

// True when the file system reports an entry of any kind at `path`; a path that
// cannot be examined counts as absent.
bool pathExists(const std::string& path);

}  // namespace kestrale
