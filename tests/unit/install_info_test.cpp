/*
 * Checks App::GetInstallInfo, App::ValidateWowPath and preparePrivateDir against real folders
 * under a temporary HOME. The fixture points HOME at a fresh temp dir before the platform and the
 * App are built, so every install path is expected under that home's Kestrale/WoW. Install cases
 * rebuild the folder tree from nothing each round and compare the reported flags. The
 * private-folder tests check mode, links and ownership with lstat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/no_home_platform.h"
#include "support/temp_dir.h"

namespace kestrale {
namespace {

using testing::NoHomePlatform;
using testing::ScopedEnv;
using testing::TempDir;

class InstallInfoTest : public ::testing::Test {
 protected:
  TempDir home_;
  // Members are built in declaration order, so HOME already names the temp dir when platform_ and
  // app_ are constructed below.
  ScopedEnv env_{"HOME", home_.path().c_str()};
  LinuxPlatform platform_;
  CurlHttpClient http_;
  App app_{platform_, http_};

  std::string installDir() const { return home_.path() + "/Kestrale/WoW"; }
};

TEST_F(InstallInfoTest, ReportsWhatTheInstallFolderHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> files;    // relative to the install folder
    std::vector<std::string> folders;  // relative to the install folder
    bool standard, hd;
  };
  // Wow.exe at the top makes standard true whether it is a file or a folder. The .kestrale-hd
  // marker or an HD/Wow.exe makes hd true on its own, but an HD folder without the exe does not.
  // The folder entry "" creates only the install folder itself, left empty.
  const std::vector<Case> cases = {
      {"no folder", {}, {}, false, false},
      {"empty folder", {}, {""}, false, false},
      {"standard install", {"Wow.exe", "Data/common.MPQ"}, {}, true, false},
      {"HD install", {"Wow.exe", ".kestrale-hd"}, {}, true, true},
      {"marker alone", {".kestrale-hd"}, {}, false, true},
      {"folder named Wow.exe", {}, {"Wow.exe"}, true, false},
      {"HD/Wow.exe without marker", {"HD/Wow.exe"}, {}, false, true},
      {"HD folder without exe", {"HD/readme.txt"}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's tree so that no flag carries over from one row to the next.
    std::filesystem::remove_all(home_.path() + "/Kestrale");
    for (const auto& f : c.files) home_.write("Kestrale/WoW/" + f, "x");
    for (const auto& d : c.folders) home_.mkdir("Kestrale/WoW/" + d);

    InstallInfo info = app_.GetInstallInfo();
    EXPECT_EQ(info.OS, "linux");
    EXPECT_TRUE(info.Compatible);
    EXPECT_EQ(info.InstallDir, installDir());
    EXPECT_EQ(info.StandardInstalled, c.standard);
    EXPECT_EQ(info.HDInstalled, c.hd);
  }
}

TEST_F(InstallInfoTest, LooksWithoutCreatingAnything) {
  app_.GetInstallInfo();
  // GetInstallInfo only reads: even the Kestrale folder above the install path must not appear.
  EXPECT_FALSE(std::filesystem::exists(home_.path() + "/Kestrale"));
}

TEST_F(InstallInfoTest, HomeIsCleanedAndJoined) {
  // This second ScopedEnv overrides HOME for this test only. sub is never created, so matching
  // installDir() needs the doubled slash and the sub/.. pair removed from the text.
  ScopedEnv messy("HOME", (home_.path() + "//sub/../").c_str());
  EXPECT_EQ(app_.GetInstallInfo().InstallDir, installDir());
}

TEST(InstallDirWithoutHome, IsUnderTheFallbackFolder) {
  TempDir tmp;
  NoHomePlatform platform(tmp / "fallback");
  CurlHttpClient http;
  App app(platform, http);
  EXPECT_EQ(app.GetInstallInfo().InstallDir, tmp / "fallback/Kestrale/WoW");
  EXPECT_FALSE(std::filesystem::exists(tmp / "fallback"));
}

TEST_F(InstallInfoTest, ValidateWowPath) {
  home_.write("game/Wow.exe", "x");
  home_.write("game/other.bin", "x");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {home_ / "game/Wow.exe", true},
      {home_ / "game", true},
      {home_ / "game/other.bin", true},
      {home_ / "game/missing.exe", false},
      {home_ / "game/Wow.exe/below", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(app_.ValidateWowPath(path), expected) << path;
  }
}

TEST(PrivateFallbackDir, IsCreatedPrivateAndMustBeOurs) {
  TempDir tmp;
  const std::string dir = tmp / "kestrale-me";
  ASSERT_TRUE(preparePrivateDir(dir).ok());
  struct stat st {};
  // lstat looks at the path itself, so a link would show up as a link here and not as its target.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Exactly 0700: no group or other permission bits may be set.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(preparePrivateDir(dir).ok()) << "an existing folder of ours is fine";

  const std::string link = tmp / "kestrale-link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  // A link to a folder that passed just above is still refused, with an error that contains
  // "lien".
  auto linked = preparePrivateDir(link);
  ASSERT_FALSE(linked.ok());
  EXPECT_NE(linked.error().find("lien"), std::string::npos) << linked.error();

  const std::string file = tmp.write("kestrale-file", "x");
  EXPECT_FALSE(preparePrivateDir(file).ok());
}

TEST(PrivateFallbackDir, RefusesAnotherUsersFolder) {
  // Handing the folder to other ids needs root, so other runs skip this test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TempDir tmp;
  const std::string dir = tmp.mkdir("theirs");
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  auto status = preparePrivateDir(dir);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("autre utilisateur"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace kestrale
