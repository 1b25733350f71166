// Packs a folder's content with the real 7z program (stored, so it is quick).
#pragma once

#include <cstdlib>
#include <string>

namespace kestrale::testing {

// The archive's type follows its extension (".zip" or ".7z"). True on success.
inline bool packFolder(const std::string& folder, const std::string& archive) {
  const std::string command = "cd '" + folder + "' && 7z a -mx0 -bd -y '" + archive + "' . >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace kestrale::testing
