// The archive program on Linux: `7z` from the search path, for ".7z" and ".zip" alike,
// with the arguments the Windows layer gives its own 7-Zip.
#include <string_view>

#include "platform/linux/linux_platform.h"
#include "platform/linux/process_linux.h"

namespace kestrale {

namespace {

constexpr std::string_view kSeparator = "----------";

bool isUnixMode(std::string_view s) {
  if (s.size() != 10 || std::string_view("-dlcbps").find(s[0]) == std::string_view::npos) return false;
  return s.substr(1).find_first_not_of("rwxsStT-") == std::string_view::npos;
}

// What one entry's properties say about its kind. Zip and 7z entries carry Windows
// attribute letters ("D" folder, "L" reparse point) and often a Unix mode beside them;
// tar entries carry "Mode" and the link fields.
struct EntryFacts {
  std::string path;
  bool folder = false;
  bool link = false;
  char unixType = 0;

  void take(std::string_view key, std::string_view value) {
    if (key == "Path") {
      path = value;
    } else if (key == "Folder") {
      folder = folder || value == "+";
    } else if (key == "Symbolic Link" || key == "Hard Link" || key == "Link") {
      link = link || !value.empty();
    } else if (key == "Mode") {
      if (isUnixMode(value)) unixType = value[0];
    } else if (key == "Attributes") {
      size_t i = 0;
      while (i < value.size()) {
        size_t j = value.find(' ', i);
        if (j == std::string_view::npos) j = value.size();
        std::string_view token = value.substr(i, j - i);
        if (isUnixMode(token)) {
          unixType = token[0];
        } else {
          link = link || token.find('L') != std::string_view::npos;
          folder = folder || token.find('D') != std::string_view::npos;
        }
        i = j + 1;
      }
    }
  }

  ArchiveEntry entry() const {
    using K = ArchiveEntry::Kind;
    K kind = K::File;
    if (link || unixType == 'l') {
      kind = K::Link;
    } else if (unixType && unixType != '-' && unixType != 'd') {
      kind = K::Special;
    } else if (folder || unixType == 'd') {
      kind = K::Folder;
    }
    return {path, kind};
  }
};

}  // namespace

Command LinuxPlatform::archiveCommand(const std::string&, const std::string& archive, const std::string& dest) {
  return Command{"7z", {"x", archive, "-o" + dest, "-y"}, ""};
}

// 7z writes control characters of names as "_", so every line is one property.
Result<std::vector<ArchiveEntry>> parseSevenZipListing(const std::string& text) {
  std::vector<ArchiveEntry> entries;
  std::optional<EntryFacts> current;
  bool inEntries = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string_view line(text.data() + i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    i = j + 1;
    if (!inEntries) {
      inEntries = line == kSeparator;
      continue;
    }
    if (line.empty()) continue;
    const size_t eq = line.find(" = ");
    const bool bareKey = line.size() >= 2 && line.substr(line.size() - 2) == " =";
    if (eq == std::string_view::npos && !bareKey) break;  // the summary after the entries
    std::string_view key = line.substr(0, eq == std::string_view::npos ? line.size() - 2 : eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 3);
    if (key == "Path") {
      if (current) entries.push_back(current->entry());
      current.emplace();
    }
    if (!current) return Result<std::vector<ArchiveEntry>>::Error("liste de l'archive illisible");
    current->take(key, value);
  }
  if (!inEntries) return Result<std::vector<ArchiveEntry>>::Error("liste de l'archive illisible");
  if (current) entries.push_back(current->entry());
  return entries;
}

Result<std::vector<ArchiveEntry>> LinuxPlatform::listArchive(const std::string& archive) {
  std::string text;
  auto run = runProgram(Command{"7z", {"l", "-slt", "-sccUTF-8", archive}, ""}, &text);
  if (!run.ok()) return run.status();
  if (run.value() != 0) return Result<std::vector<ArchiveEntry>>::Error("exit status " + std::to_string(run.value()));
  return parseSevenZipListing(text);
}

}  // namespace kestrale
