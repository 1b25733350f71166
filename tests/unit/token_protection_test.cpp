#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/temp_dir.h"

namespace kestrale {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class TokenProtection : public ::testing::Test {
 protected:
  TempDir config_;
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.path().c_str()};
  LinuxPlatform platform_;
  CurlHttpClient http_;
  App app_{platform_, http_};

  std::string keyPath() const { return config_.path() + "/kestrale/token.key"; }
};

TEST_F(TokenProtection, RoundTripsAndKeepsNoClearToken) {
  const std::string token = "tok-\xC3\xA9-123456789";
  std::string sealed = app_.ProtectToken(token);
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("tok-"), std::string::npos);
  EXPECT_EQ(app_.UnprotectToken(sealed), token);
  // A fresh nonce each time: the same token never gives the same text.
  EXPECT_NE(app_.ProtectToken(token), sealed);
}

TEST_F(TokenProtection, KeyFileIsPrivate) {
  ASSERT_FALSE(app_.ProtectToken("t").empty());
  struct stat key {}, dir {};
  ASSERT_EQ(stat(keyPath().c_str(), &key), 0);
  ASSERT_EQ(stat((config_.path() + "/kestrale").c_str(), &dir), 0);
  EXPECT_EQ(key.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  // Nothing left behind by the atomic creation.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(config_.path() + "/kestrale")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(TokenProtection, EmptyTokenIsNotProtected) { EXPECT_EQ(app_.ProtectToken(""), ""); }

TEST_F(TokenProtection, AnswersEmptyForEverythingItCannotOpen) {
  std::string sealed = app_.ProtectToken("secret-token");
  ASSERT_FALSE(sealed.empty());
  std::string damaged = sealed;
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  const std::vector<std::string> cases = {
      "", "not base64 at all!", "QUJD", sealed + "=", sealed.substr(0, sealed.size() - 4), damaged,
      "dG9rZW4=",  // plain base64 of "token": the clear form of an older launcher
  };
  for (const auto& c : cases) EXPECT_EQ(app_.UnprotectToken(c), "") << c;
}

TEST_F(TokenProtection, AnotherKeyOrAMissingKeyCannotOpen) {
  std::string sealed = app_.ProtectToken("secret-token");
  ASSERT_FALSE(sealed.empty());
  std::filesystem::remove(keyPath());
  EXPECT_EQ(app_.UnprotectToken(sealed), "");  // missing key file
  ASSERT_FALSE(app_.ProtectToken("other").empty());  // a new key appears
  EXPECT_EQ(app_.UnprotectToken(sealed), "");  // made with another key
}

TEST_F(TokenProtection, TwoStartsAgreeOnOneKey) {
  // Two platforms (as two processes would) protecting at the same time share one key.
  LinuxPlatform a, b;
  std::string sa, sb;
  std::thread ta([&] { sa = a.protectToken("A").value_or(""); });
  std::thread tb([&] { sb = b.protectToken("B").value_or(""); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.unprotectToken(sb).value_or(""), "B");
  EXPECT_EQ(b.unprotectToken(sa).value_or(""), "A");
}

}  // namespace
}  // namespace kestrale
