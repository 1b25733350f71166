/*
 * Checks and unpacks client archives, then lifts a nested game folder into the install folder.
 * extractArchive picks the format with archiveExtension, has the platform list the entries and
 * rejects them through checkArchiveEntries before anything is written. It then runs the platform's
 * archive command and calls flattenIfNested only after exit code 0. Flattening takes the first
 * subfolder in byte order that holds Wow.exe and moves its entries up, first setting that
 * subfolder aside when one of its entries has the subfolder's own name. Filesystem errors are
 * taken into error codes and not reported.
 */
#include "app/extract.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/install_info.h"

namespace kestrale {

namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A leading separator makes a name absolute. So does a drive letter followed by a colon, such as
// "c:" or "D:x", even without a separator after it, since only the letter and the colon are
// checked.
bool isAbsoluteName(std::string_view name) {
  if (!name.empty() && isSeparator(name.front())) return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Splits on both separators and compares each component, empty ones included. The bound `i <=
// size` lets the part after the last separator be checked too: "a\.." gives "a" and "..", so true,
// while "a..b" is a single component, so false.
bool hasParentComponent(std::string_view name) {
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !isSeparator(name[j])) ++j;
    if (name.substr(i, j - i) == "..") return true;
    i = j + 1;
  }
  return false;
}

// An entry of any kind, links included, without following them.
bool entryPresent(const fs::path& path) {
  std::error_code ec;
  // A status that could not be read counts as absent, the same as a missing entry.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> sortedNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // A listing that fails partway gives no names rather than a partial list. flattenIfNested then
  // finds no subfolder to lift, or moves nothing out of the nested one.
  if (ec) names.clear();
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned
  return names;
}

bool isRealFolder(const fs::path& path) {
  std::error_code ec;
  // Uses symlink_status, so a link that points to a folder does not count as a nested folder.
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// A name free in the outer folder and in the nested one.
std::string asideName(const fs::path& outer, const fs::path& nested) {
  // Counts up from 0 and returns the first name absent from both folders. The renamed folder then
  // overwrites no outer entry and clashes with no entry about to be moved out of it.
  for (int n = 0;; ++n) {
    std::string name = ".kestrale-flatten-" + std::to_string(n);
    if (!entryPresent(outer / name) && !entryPresent(nested / name)) return name;
  }
}

}  // namespace

std::string archiveExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(path.substr(dot));
  // A dot inside a folder name is not an extension: for "dl.v2/client" the suffix ".v2/client"
  // holds a separator, so the result is empty.
  if (ext.find_first_of("/\\") != std::string::npos) return "";
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

Status checkArchiveEntries(const std::vector<ArchiveEntry>& entries) {
  for (const auto& e : entries) {
    const std::string quoted = "« " + e.name + " »";
    if (e.kind == ArchiveEntry::Kind::Link) return Status::Error("archive refusée : lien " + quoted);
    if (e.kind == ArchiveEntry::Kind::Special) return Status::Error("archive refusée : entrée spéciale " + quoted);
    if (isAbsoluteName(e.name)) return Status::Error("archive refusée : chemin absolu " + quoted);
    if (hasParentComponent(e.name)) return Status::Error("archive refusée : chemin dangereux " + quoted);
  }
  return {};
}

Status extractArchive(Platform& platform, const std::string& archive, const std::string& dest) {
  const std::string ext = archiveExtension(archive);
  // Case does not matter here, because archiveExtension lowers it: "Client.ZIP" gives ".zip".
  if (ext != ".7z" && ext != ".zip") return Status::Error("format non supporté: " + ext);

  auto entries = platform.listArchive(archive);
  if (!entries.ok()) return entries.status();
  // The listing is checked before the program runs, so a refused archive writes nothing into dest.
  if (Status safe = checkArchiveEntries(entries.value()); !safe.ok()) return safe;

  auto exitCode = platform.runAndWait(platform.archiveCommand(ext, archive, dest));
  if (!exitCode.ok()) return exitCode.status();
  // A program that started but exited non-zero is an error; whatever it unpacked stays in dest and
  // is not flattened.
  if (exitCode.value() != 0) return Status::Error("exit status " + std::to_string(exitCode.value()));

  flattenIfNested(platform, dest);
  return {};
}

void flattenIfNested(Platform& platform, const std::string& folder) {
  // A folder that already holds Wow.exe at its top is left as it is.
  if (pathExists(platform.joinPath(folder, kWowExe))) return;
  const fs::path outer(folder);
  for (const std::string& name : sortedNames(outer)) {
    fs::path nested = outer / name;
    if (!isRealFolder(nested) || !pathExists(platform.joinPath(nested.string(), kWowExe))) continue;

    std::vector<std::string> entries = sortedNames(nested);
    std::error_code ec;
    // An entry named like the nested folder would replace the nested folder itself,
    // and with it every entry not moved yet: move the nested folder aside first.
    if (std::find(entries.begin(), entries.end(), name) != entries.end()) {
      fs::path aside = outer / asideName(outer, nested);
      fs::rename(nested, aside, ec);
      if (ec) {
        // When the aside rename fails, the entry named like the folder is skipped, so no move can
        // replace the folder mid-loop. That entry stays inside the nested folder, which is then
        // not empty and survives the removal below.
        entries.erase(std::find(entries.begin(), entries.end(), name));
      } else {
        nested = aside;
      }
    }
    for (const std::string& entry : entries) {
      const fs::path target = outer / entry;
      // An outer entry of the same name is removed whole first, so a folder is replaced rather
      // than merged.
      if (entryPresent(target)) fs::remove_all(target, ec);
      fs::rename(nested / entry, target, ec);
    }
    fs::remove(nested, ec);  // only when now empty
    // Only the first matching subfolder is lifted.
    return;
  }
}

}  // namespace kestrale
