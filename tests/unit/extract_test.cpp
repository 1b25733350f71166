/*
 * Tests the archive-extraction path: taking the format from the extension, finding and running 7z
 * (or PowerShell on Windows) through the platform's archive command, checking a 7z listing before
 * unpacking, and moving a nested client folder up one level afterwards. ExtractTest and
 * FlattenTest each own a temporary directory that lives as long as the fixture. Several tests swap
 * PATH with ScopedEnv to control which 7z can be found, and one changes the working directory and
 * restores it before its final check. Tests that really unpack need a working 7z on PATH, and one
 * script calls /usr/bin/7z directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/extract.h"
#include "platform/linux/linux_platform.h"
#include "platform/windows/common/archive_command_windows.h"
#include "support/archive_maker.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kestrale {
namespace {

namespace fs = std::filesystem;
using testing::packFolder;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeZip;
using testing::ZipEntry;

// Every path under `root`, relative, sorted; folders end with "/".
std::vector<std::string> tree(const std::string& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    // symlink_status classifies a link by itself, so a link to a folder gets no trailing slash,
    // and the iterator does not follow it into the target.
    out.push_back(it->symlink_status().type() == fs::file_type::directory ? rel + "/" : rel);
  }
  // Plain std::string comparison sorts by byte, so "B" comes before "_", which comes before "b".
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFile(const std::string& path) {
  // If the file is missing, the stream fails and the iterator pair yields an empty string rather
  // than throwing.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // Mode 0755 lets the shell run the script through its shebang; a failing chmod is not checked.
  chmod(path.c_str(), 0755);
}

TEST(ArchiveExtension, TakesTheLastDotInLowerCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x/WoW.zip", ".zip"},         {"/x/PACK.7Z", ".7z"},   {"/x/WoW.tar.gz", ".gz"},
      {"/x/client.Zip", ".zip"},      {"/x/noext", ""},        {"/x.d/file", ""},
      {"C:\\a.b\\file", ""},          {"/x/trailing.", "."},   {"/x/.7z", ".7z"},
  };
  // Only the last path component counts: "/x.d/file" and "C:\a.b\file" give "", so both slash
  // kinds end a component. A lone trailing dot stays as ".", and a name that is only ".7z" still
  // counts as an extension.
  for (const auto& [path, ext] : cases) EXPECT_EQ(archiveExtension(path), ext) << path;
}

class ExtractTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  LinuxPlatform platform_;
  // Members initialise in declaration order, so tmp_ exists before dest_ creates "install" inside
  // it.
  std::string dest_ = tmp_.mkdir("install");
};

TEST_F(ExtractTest, UnsupportedFormatsRunNothing) {
  // With 7z out of reach, a format error proves that no program was looked for.
  TempDir emptyBin;
  ScopedEnv path("PATH", emptyBin.path().c_str());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"WoW.rar", "format non supporté: .rar"},
      {"WoW.TAR", "format non supporté: .tar"},
      {"WoW", "format non supporté: "},
      {"dir.7z/WoW", "format non supporté: "},
  };
  // The message keeps the extension in lower case (".TAR" gives ".tar"), and a folder named
  // "dir.7z" does not lend its extension to the file inside it.
  for (const auto& [name, error] : cases) {
    Status s = extractArchive(platform_, tmp_ / name, dest_);
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.error(), error);
  }
}

TEST_F(ExtractTest, MissingProgramGivesTheNotFoundText) {
  TempDir emptyBin;
  ScopedEnv path("PATH", emptyBin.path().c_str());
  tmp_.write("pack.7z", "x");
  Status s = extractArchive(platform_, tmp_ / "pack.7z", dest_);
  ASSERT_FALSE(s.ok());
  // With nothing on PATH, the error is the program name joined to the system text for a missing
  // file.
  EXPECT_EQ(s.error(), "7z: No such file or directory");
}

TEST_F(ExtractTest, ProgramsOnRelativePathEntriesAreNotUsed) {
  // A "7z" reachable only through relative entries ("", ".", "bin") must not run.
  tmp_.mkdir("bin");
  writeScript(tmp_ / "bin/7z", "touch ran; exit 0");
  writeScript(tmp_ / "7z", "touch ran; exit 0");
  const std::string cwd = fs::current_path().string();
  // Inside tmp_, the relative entries would resolve to the two scripts, so a lookup that honoured
  // them would find one.
  ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
  {
    // This PATH splits into "", "." and "bin".
    ScopedEnv path("PATH", ":.:bin");
    auto found = findProgram("7z");
    EXPECT_FALSE(found.ok());
    // WoW.zip does not exist, yet the error names 7z, so the program lookup fails before the
    // archive is read.
    Status s = extractArchive(platform_, tmp_ / "WoW.zip", dest_);
    EXPECT_EQ(s.ok() ? "" : s.error(), "7z: No such file or directory");
  }
  // The directory is restored before the check, so the following tests run in the original working
  // directory.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // Either script would have created "ran" in tmp_, because that was the working directory.
  EXPECT_FALSE(fs::exists(tmp_ / "ran"));
}

TEST_F(ExtractTest, ExitStatusAndNoFlatteningAfterAFailure) {
  // A damaged archive makes 7z fail; so does a 7z that lists fine and then fails.
  tmp_.write("broken.7z", "not an archive at all");
  Status broken = extractArchive(platform_, tmp_ / "broken.7z", dest_);
  ASSERT_FALSE(broken.ok());
  // The real 7z's non-zero exit code comes back only as this text.
  EXPECT_EQ(broken.error(), "exit status 2");

  tmp_.write("src/WoW/Wow.exe", "exe");
  ASSERT_TRUE(packFolder(tmp_ / "src", tmp_ / "WoW.zip"));
  TempDir bin;
  // Listing calls ("l") go to the real 7z, so the pre-extraction check passes; any other call, the
  // extraction itself, exits with 7.
  writeScript(bin / "7z", "if [ \"$1\" = l ]; then exec /usr/bin/7z \"$@\"; fi\nexit 7");
  ScopedEnv path("PATH", bin.path().c_str());
  tmp_.write("install/WoW/Wow.exe", "exe");  // as if the program had unpacked, then failed
  Status failed = extractArchive(platform_, tmp_ / "WoW.zip", dest_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "exit status 7");
  // WoW/ holds Wow.exe but stays in place, so no flattening runs after a failed extraction.
  EXPECT_EQ(tree(dest_), (std::vector<std::string>{"WoW/", "WoW/Wow.exe"}));
}

TEST_F(ExtractTest, UnpacksBothFormatsAndMovesANestedClientUp) {
  tmp_.write("client/WoW-3.3.5a/Wow.exe", "exe");
  tmp_.write("client/WoW-3.3.5a/Data/frFR/realmlist.wtf", "set realmlist x");
  tmp_.write("hd/Data/lichking.MPQ", "hd");
  tmp_.write("hd/Interface/HD/readme.txt", "hd");
  // The upper-case ".ZIP" is still accepted.
  ASSERT_TRUE(packFolder(tmp_ / "client", tmp_ / "WoW.ZIP"));
  ASSERT_TRUE(packFolder(tmp_ / "hd", tmp_ / "WoWTLK-HD.7z"));

  ASSERT_TRUE(extractArchive(platform_, tmp_ / "WoW.ZIP", dest_).ok());
  // The single nested folder holding Wow.exe is moved up and then removed.
  EXPECT_EQ(tree(dest_), (std::vector<std::string>{"Data/", "Data/frFR/", "Data/frFR/realmlist.wtf", "Wow.exe"}));

  // Wow.exe stands in the folder already, so the HD pack is never moved, even nested.
  tmp_.write("hd2/Pack/Wow.exe", "hd exe");
  ASSERT_TRUE(packFolder(tmp_ / "hd2", tmp_ / "nested-hd.7z"));
  ASSERT_TRUE(extractArchive(platform_, tmp_ / "WoWTLK-HD.7z", dest_).ok());
  ASSERT_TRUE(extractArchive(platform_, tmp_ / "nested-hd.7z", dest_).ok());
  // The HD pack merges into the existing Data folder, and Pack/ keeps its own Wow.exe because one
  // already sits at the top level.
  EXPECT_EQ(tree(dest_), (std::vector<std::string>{"Data/", "Data/frFR/", "Data/frFR/realmlist.wtf",
                                                   "Data/lichking.MPQ", "Interface/", "Interface/HD/",
                                                   "Interface/HD/readme.txt", "Pack/", "Pack/Wow.exe", "Wow.exe"}));
}

TEST_F(ExtractTest, HostileArchivesLeaveNothingOutsideTheInstallFolder) {
  const std::string outside = tmp_ / "outside";
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"parent", {{"WoW/Wow.exe", "x"}, {"../evil.txt", "x"}}, "archive refusée : chemin dangereux « ../evil.txt »"},
      {"deep parent", {{"a/../../evil.txt", "x"}}, "archive refusée : chemin dangereux « a/../../evil.txt »"},
      {"backslash parent", {{"..\\evil.txt", "x"}}, "archive refusée : chemin dangereux « ..\\evil.txt »"},
      {"absolute", {{outside + "/evil.txt", "x"}}, nullptr},
      {"drive", {{"C:/evil.txt", "x"}}, "archive refusée : chemin absolu « C:/evil.txt »"},
      {"link out then through it", {{"out", outside, 0120777}, {"out/evil.txt", "x"}}, "archive refusée : lien « out »"},
      {"relative link", {{"up", "../outside", 0120777}}, "archive refusée : lien « up »"},
      {"device", {{"dev", "", 020644}}, "archive refusée : entrée spéciale « dev »"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty dest_ and an existing outside folder, so leftovers from an
    // earlier case cannot hide a write.
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    fs::create_directories(outside);
    const std::string archive = tmp_ / "hostile.zip";
    writeZip(archive, c.entries);
    // Snapshotting all of tmp_ catches writes anywhere, including outside and beside the archive.
    const auto before = tree(tmp_.path());

    Status s = extractArchive(platform_, archive, dest_);
    ASSERT_FALSE(s.ok());
    if (c.error) {
      EXPECT_EQ(s.error(), c.error);
    } else {
      EXPECT_EQ(s.error().rfind("archive refusée : chemin absolu", 0), 0u) << s.error();
    }
    EXPECT_EQ(tree(tmp_.path()), before);
    EXPECT_TRUE(fs::is_empty(dest_));
  }
}

TEST_F(ExtractTest, SafeArchiveWithDotsInNamesIsAccepted) {
  // Only whole ".." components are refused; "..notes" and "a..b" are ordinary names. The single
  // WoW folder holding Wow.exe is then moved up.
  writeZip(tmp_ / "ok.zip", {{"WoW/Wow.exe", "x"}, {"WoW/..notes", "n"}, {"WoW/a..b/c.txt", "c"}});
  ASSERT_TRUE(extractArchive(platform_, tmp_ / "ok.zip", dest_).ok());
  EXPECT_EQ(tree(dest_), (std::vector<std::string>{"..notes", "Wow.exe", "a..b/", "a..b/c.txt"}));
}

TEST(SevenZipListing, ReadsTheKindOfEachEntry) {
  const std::string text =
      "7-Zip banner\n\n--\nPath = pack.tar\nType = tar\n\n----------\n"
      "Path = dir\nFolder = +\nAttributes = D drwxr-xr-x\n\n"
      "Path = win-dir\nAttributes = D\n\n"
      "Path = file\nFolder = -\nAttributes =  -rw-r--r--\nCreated =\n\n"
      "Path = win-link\nAttributes = A L\n\n"
      "Path = unix-link\nAttributes = A lrwxrwxrwx\n\n"
      "Path = tar-hard\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = file\n\n"
      "Path = tar-sym\nMode = lrwxrwxrwx\nSymbolic Link = /etc\n\n"
      "Path = fifo\nMode = prw-r--r--\n\n"
      "\nWarnings: 1\n";
  // The block before the separator describes the archive itself (pack.tar) and yields no entry. A
  // kind comes from "Folder = +", a "D" attribute, an "L" attribute, an "l" mode, or a non-empty
  // "Hard Link" even when "Symbolic Link" is empty. Any other mode type, such as "p", gives
  // Special, and empty values and the trailing "Warnings" line are tolerated.
  auto entries = parseSevenZipListing(text);
  ASSERT_TRUE(entries.ok()) << entries.error();
  using K = ArchiveEntry::Kind;
  const std::vector<std::pair<std::string, K>> expected = {
      {"dir", K::Folder},      {"win-dir", K::Folder},  {"file", K::File},   {"win-link", K::Link},
      {"unix-link", K::Link},  {"tar-hard", K::Link},   {"tar-sym", K::Link}, {"fifo", K::Special},
  };
  ASSERT_EQ(entries.value().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries.value()[i].name, expected[i].first);
    EXPECT_EQ(entries.value()[i].kind, expected[i].second) << expected[i].first;
  }
  // Without the "----------" line, there is no place where entries start.
  EXPECT_FALSE(parseSevenZipListing("no separator here\nPath = x\n").ok());
  // A property line before the first "Path =" after the separator makes the listing invalid.
  EXPECT_FALSE(parseSevenZipListing("----------\nSize = 3\nPath = x\n").ok());
}

class FlattenTest : public ::testing::Test {
 protected:
  TempDir dir_;
  LinuxPlatform platform_;
};

TEST_F(FlattenTest, MovesTheFirstFolderInByteOrderOneLevel) {
  dir_.write("b/Wow.exe", "lower");
  dir_.write("B/Wow.exe", "upper");          // "B" (0x42) comes before "_" and "b"
  dir_.write("B/Deep/Wow.exe", "deep");
  dir_.write("_/Wow.exe", "underscore");
  dir_.write("A-no-exe/file", "a");
  dir_.write("0file", "not a folder");
  // "A-no-exe" sorts first but has no Wow.exe of its own, and "0file" is not a folder, so "B"
  // wins. Only its contents move, one level: B/Deep becomes Deep with its file still inside.
  flattenIfNested(platform_, dir_.path());
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"0file", "A-no-exe/", "A-no-exe/file", "Deep/",
                                                         "Deep/Wow.exe", "Wow.exe", "_/", "_/Wow.exe", "b/",
                                                         "b/Wow.exe"}));
  EXPECT_EQ(readFile(dir_ / "Wow.exe"), "upper");
}

TEST_F(FlattenTest, ReplacesEntriesOfTheSameNameWhole) {
  dir_.write("Data/old.MPQ", "old");
  dir_.write("Data/frFR/old.wtf", "old");
  dir_.write("keep.txt", "keep");
  dir_.write("realmlist.wtf", "old");
  dir_.write("WoW/Wow.exe", "exe");
  dir_.write("WoW/Data/new.MPQ", "new");
  dir_.write("WoW/realmlist.wtf", "new");
  // Top-level Data is replaced as a whole rather than merged, so old.MPQ and frFR disappear.
  // keep.txt has no counterpart and stays.
  flattenIfNested(platform_, dir_.path());
  EXPECT_EQ(tree(dir_.path()),
            (std::vector<std::string>{"Data/", "Data/new.MPQ", "Wow.exe", "keep.txt", "realmlist.wtf"}));
  EXPECT_EQ(readFile(dir_ / "realmlist.wtf"), "new");
}

TEST_F(FlattenTest, KeepsEveryEntryWhenTheNestedFolderHoldsItsOwnName) {
  dir_.write("WoW/Wow.exe", "exe");
  dir_.write("WoW/A.txt", "a");
  dir_.write("WoW/WoW/inner.txt", "inner");
  dir_.write("WoW/z.txt", "z");
  // The inner WoW must reach the top while its parent of the same name is being emptied, and every
  // sibling must survive.
  flattenIfNested(platform_, dir_.path());
  EXPECT_EQ(tree(dir_.path()),
            (std::vector<std::string>{"A.txt", "WoW/", "WoW/inner.txt", "Wow.exe", "z.txt"}));
}

TEST_F(FlattenTest, DoesNothingWhenWowExeIsThereOrNowhere) {
  dir_.write("Wow.exe", "top");
  dir_.write("Nested/Wow.exe", "nested");
  // A Wow.exe already at the top stops any move.
  flattenIfNested(platform_, dir_.path());
  EXPECT_EQ(tree(dir_.path()), (std::vector<std::string>{"Nested/", "Nested/Wow.exe", "Wow.exe"}));

  TempDir other;
  other.write("Pack/Data/x", "x");
  // Wow.exe is looked for only directly inside each folder, and here there is none, so nothing
  // moves.
  flattenIfNested(platform_, other.path());
  EXPECT_EQ(tree(other.path()), (std::vector<std::string>{"Pack/", "Pack/Data/", "Pack/Data/x"}));
}

TEST(WindowsArchiveCommand, ChoosesTheProgramAndItsArguments) {
  auto installed = [](const std::string& p) { return p == "C:\\Program Files\\7-Zip\\7z.exe"; };
  auto nothing = [](const std::string&) { return false; };
  const std::string archive = "C:\\Users\\Jo\\Kestrale\\WoW\\WoWTLK-HD.7z";
  const std::string dest = "C:\\Users\\Jo\\Kestrale\\WoW";

  // The callback says whether the default 7-Zip install path exists; if it does, that full path is
  // used. The output folder is joined to "-o" with no space, and "-y" answers yes to every prompt.
  Command seven = windows::archiveCommand(".7z", archive, dest, installed);
  EXPECT_EQ(seven.program, "C:\\Program Files\\7-Zip\\7z.exe");
  EXPECT_EQ(seven.args, (std::vector<std::string>{"x", archive, "-oC:\\Users\\Jo\\Kestrale\\WoW", "-y"}));
  // When the callback returns false, the bare "7z.exe" is left to the system search.
  EXPECT_EQ(windows::archiveCommand(".7z", archive, dest, nothing).program, "7z.exe");

  Command zip = windows::archiveCommand(".zip", "C:\\Users\\Jo\\Kestrale\\WoW\\WoW.zip", dest, installed);
  // A zip goes through PowerShell's Expand-Archive as one -Command string with both paths in
  // double quotes; -Force overwrites existing files.
  EXPECT_EQ(zip.program, "powershell");
  EXPECT_EQ(zip.args, (std::vector<std::string>{
                          "-NoProfile", "-WindowStyle", "Hidden", "-Command",
                          "Expand-Archive -Force -Path \"C:\\Users\\Jo\\Kestrale\\WoW\\WoW.zip\" "
                          "-DestinationPath \"C:\\Users\\Jo\\Kestrale\\WoW\""}));
}

TEST(LinuxArchiveCommand, Uses7zForBothFormats) {
  LinuxPlatform p;
  for (const char* ext : {".7z", ".zip"}) {
    // Both formats use the same 7z argument shape as Windows, with the bare program name left to
    // PATH.
    Command c = p.archiveCommand(ext, "/h/WoW/a" + std::string(ext), "/h/WoW");
    EXPECT_EQ(c.program, "7z");
    EXPECT_EQ(c.args, (std::vector<std::string>{"x", "/h/WoW/a" + std::string(ext), "-o/h/WoW", "-y"}));
  }
}

}  // namespace
}  // namespace kestrale
