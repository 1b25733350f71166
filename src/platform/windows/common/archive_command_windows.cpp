/*
 * Builds, without running or looking up anything, the command that unpacks an archive on Windows:
 * PowerShell's Expand-Archive for ".zip", and otherwise 7-Zip's x command, using the installed
 * copy when fileExists finds it.
 */
#include "platform/windows/common/archive_command_windows.h"

namespace kestrale::windows {

Command archiveCommand(const std::string& extension, const std::string& archive, const std::string& dest,
                       const std::function<bool(const std::string&)>& fileExists) {
  if (extension == ".zip") {
    return Command{"powershell",
                   {"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                    "Expand-Archive -Force -Path \"" + archive + "\" -DestinationPath \"" + dest + "\""},
                   ""};
  }
  const std::string program = fileExists(kSevenZipInstalled) ? kSevenZipInstalled : "7z.exe";
  return Command{program, {"x", archive, "-o" + dest, "-y"}, ""};
}

}  // namespace kestrale::windows
