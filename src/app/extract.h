// Unpacking a client archive into the install folder with the platform's archive
// program, then moving a nested game folder up one level.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrale {

// The part of `path` from its last "." on, in lower case, when no "/" or "\" follows
// that "."; otherwise the empty text.
std::string archiveExtension(std::string_view path);

// Refuses an archive that could write outside its destination: links, special files,
// absolute names (also "C:..." forms) and ".." components ("/" and "\" both separate).
Status checkArchiveEntries(const std::vector<ArchiveEntry>& entries);

// Unpacks ".7z" and ".zip" archives into `dest` (existing files are overwritten):
// lists the archive first and refuses a hostile one, then runs the program and waits.
// Errors: "format non supporté: <ext>", the program's start error, the refusal,
// "exit status N". Flattens `dest` only after a success.
Status extractArchive(Platform& platform, const std::string& archive, const std::string& dest);

// When `folder` holds no Wow.exe, moves the entries of its first subfolder (in byte
// order of names) that holds one up into `folder`, replacing entries of the same name
// whole, and removes that subfolder when it is then empty. Every failure is ignored.
void flattenIfNested(Platform& platform, const std::string& folder);

}  // namespace kestrale
