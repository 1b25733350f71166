// The Windows archive programs, as plain functions so that they are built and tested
// on every host; the Windows platform layer starts what they describe.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace kestrale::windows {

// The 7-Zip program installed in its usual place.
inline constexpr const char* kSevenZipInstalled = "C:\\Program Files\\7-Zip\\7z.exe";

// ".7z": the installed 7-Zip when `fileExists` says it is there, else "7z.exe" from the
// search path; ".zip": PowerShell's Expand-Archive. `extension` is lower case.
Command archiveCommand(const std::string& extension, const std::string& archive, const std::string& dest,
                       const std::function<bool(const std::string&)>& fileExists);

}  // namespace kestrale::windows
