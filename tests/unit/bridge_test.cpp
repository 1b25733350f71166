/*
 * Tests the bridge between the interface and App: the exact set of registered operation names, the
 * refusal of unknown names and of argument lists that do not fit a signature, the full 64-bit
 * integer range, each operation's failure answer, and the wire form of text that is not valid
 * UTF-8. The fixture builds a real App over the Linux platform and the curl client and never calls
 * startup().
 */
#include <gtest/gtest.h>

#include <set>

#include "app/bridge.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"

namespace kestrale {
namespace {

class BridgeTest : public ::testing::Test {
 protected:
  LinuxPlatform platform_;
  CurlHttpClient http_;
  App app_{platform_, http_};
};

// Compared as sets, so order does not matter, but any extra or missing name fails.
TEST_F(BridgeTest, RegistersExactlyTheTwentyThreeOperations) {
  const std::set<std::string> expected = {
      "AddContact",    "ApplyUpdate",     "AutoDetectWow",      "CheckForUpdate", "DownloadClient",
      "GetContacts",   "GetInstallInfo",  "GetMessages",        "GetNews",        "GetSession",
      "GetUnreadCount", "LaunchWow",      "LaunchWowAutoLogin", "LocateWowDir",   "Login",
      "Logout",        "ProtectToken",    "Register",           "RestoreSession", "SelectWowExe",
      "SendMessage",   "UnprotectToken",  "ValidateWowPath"};
  std::set<std::string> registered;
  for (const auto& op : operations()) registered.insert(op.name);
  EXPECT_EQ(registered, expected);
}

TEST_F(BridgeTest, RefusesUnknownNamesWithoutRunningAnything) {
  // Besides unknown names, the list holds near misses of real ones, differing only in case
  // ("login") or by a trailing space ("GetSession "); each must be refused with a text containing
  // "inconnue".
  for (const char* name : {"", "startup", "shutdown", "login", "apiGet", "startPolling", "GetSession "}) {
    CallOutcome out = dispatch(app_, name, json::array());
    EXPECT_TRUE(out.refused) << name;
    EXPECT_NE(out.refusal.find("inconnue"), std::string::npos) << name;
  }
}

// Each row: an operation and argument lists that do not fit its signature.
struct Misfit {
  const char* op;
  json args;
};

TEST_F(BridgeTest, RefusesArgumentsThatDoNotFitTheSignature) {
  // The rows cover too few and too many arguments, wrong types, null, an argument list that is no
  // array, a fractional or string number, a bool for a number, and 2^64-1, which is beyond int64.
  const std::vector<Misfit> misfits = {
      {"GetContacts", json::array({1})},
      {"GetSession", json::array({nullptr})},
      {"Login", json::array({"a"})},
      {"Login", json::array({"a", "b", "c"})},
      {"Login", json::array({"a", 1})},
      {"Login", json::array({nullptr, "b"})},
      {"Login", json::object()},
      {"Login", "a"},
      {"GetMessages", json::array({7.5})},
      {"GetMessages", json::array({"7"})},
      {"GetMessages", json::array({true})},
      {"GetMessages", json::array({18446744073709551615ULL})},
      {"RestoreSession", json::array({"tok", 1.25, "bob"})},
      {"RestoreSession", json::array({"tok", "1", "bob"})},
      {"SendMessage", json::array({"1", "hi"})},
      {"SendMessage", json::array({1, json::array()})},
      {"LaunchWowAutoLogin", json::array({"a", "b"})},
      {"ValidateWowPath", json::array({json::object()})},
      {"DownloadClient", json::array()},
  };
  for (const auto& m : misfits) {
    CallOutcome out = dispatch(app_, m.op, m.args);
    EXPECT_TRUE(out.refused) << m.op << " " << m.args.dump();
    EXPECT_FALSE(out.refusal.empty());
  }
}

TEST_F(BridgeTest, AcceptsIntegersInTheSixtyFourBitRange) {
  // Both ends of int64 must pass, so the range check may lose neither INT64_MIN nor INT64_MAX.
  for (json id : {json(0), json(-5), json(INT64_MAX), json(INT64_MIN)}) {
    CallOutcome out = dispatch(app_, "GetMessages", json::array({id}));
    EXPECT_FALSE(out.refused) << id.dump();
  }
}

TEST_F(BridgeTest, AFailureInsideAnOperationBecomesItsFailureForm) {
  // Before startup() there is no host context; operations still answer.
  CallOutcome out = dispatch(app_, "ProtectToken", json::array({""}));
  ASSERT_FALSE(out.refused);
  EXPECT_EQ(out.value, "");
  // Every operation that has an answer must also define its failure value, never a discarded json.
  for (const auto& op : operations()) EXPECT_FALSE(op.hasAnswer && op.failure.is_discarded()) << op.name;
  EXPECT_EQ(findOperation("AddContact")->failure, json({{"ok", false}}));
  EXPECT_TRUE(findOperation("GetContacts")->failure.is_null());
  EXPECT_EQ(findOperation("GetUnreadCount")->failure, 0);
  EXPECT_EQ(findOperation("CheckForUpdate")->failure["update"], false);
  EXPECT_FALSE(findOperation("Logout")->hasAnswer);
  EXPECT_FALSE(findOperation("RestoreSession")->hasAnswer);
  EXPECT_FALSE(findOperation("DownloadClient")->hasAnswer);
}

// Bytes that are not UTF-8 must not make toWire throw; the wire text must hold the replacement
// bytes and parse back.
TEST(Wire, ReplacesInvalidUtf8InsteadOfFailing) {
  json v = {{"path", std::string("/home/p\xff\xfe/Wow.exe")}};
  std::string wire = toWire(v);
  EXPECT_NE(wire.find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NO_THROW((void)json::parse(wire));
}

}  // namespace
}  // namespace kestrale
