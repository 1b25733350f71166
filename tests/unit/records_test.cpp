/*
 * Checks the toJson conversions of the app's records: the wire member names, members kept even
 * when empty, and lists that become null when unset and an array when set.
 */
#include <gtest/gtest.h>

#include "app/records.h"

namespace kestrale {
namespace {

// Every member is present, also when empty; an unset list is null.
TEST(Records, EmptyRecordsCarryEveryMember) {
  EXPECT_EQ(toJson(Session{}), json::parse(R"({"token":"","accountId":0,"username":""})"));
  // characters is an optional list, so a default Contact gives null rather than [].
  EXPECT_EQ(toJson(Contact{}),
            json::parse(R"({"friend_id":0,"username":"","online_total":0,"characters":null})"));
  EXPECT_EQ(toJson(Message{}), json::parse(R"({"id":0,"mine":false,"body":"","ts":0})"));
  EXPECT_EQ(toJson(DetectResult{}), json::parse(R"({"found":false,"exePath":"","variant":"","dir":""})"));
  EXPECT_EQ(toJson(InstallInfo{}),
            json::parse(R"({"os":"","compatible":false,"installDir":"","standardInstalled":false,"hdInstalled":false})"));
  EXPECT_EQ(toJson(DownloadProgress{}),
            json::parse(R"({"percent":0.0,"speed":"","done":false,"error":"","phase":"","exePath":""})"));
}

TEST(Records, FilledRecordsUseTheWireNames) {
  Contact c{12, "Thrall", 2, std::vector<Character>{{"Go'el", true}, {"Durotan", false}}};
  EXPECT_EQ(toJson(c), json::parse(R"({"friend_id":12,"username":"Thrall","online_total":2,
      "characters":[{"name":"Go'el","online":true},{"name":"Durotan","online":false}]})"));
  // A list that is set but empty must stay [] and not collapse to null.
  Contact empty{1, "x", 0, std::vector<Character>{}};
  EXPECT_EQ(toJson(empty)["characters"], json::array());

  // The product is above 2^31 - 1, so ts has to keep 64 bits through the conversion.
  Message m{9, true, "salut", 4102444800LL * 10};  // beyond 32 bits
  EXPECT_EQ(toJson(m)["ts"].get<int64_t>(), 41024448000LL);

  DownloadProgress p{62.5, "1.5 MB/s", false, "", "Téléchargement Pack HD", ""};
  // percent keeps its fraction; it is not rounded to an integer.
  EXPECT_DOUBLE_EQ(toJson(p)["percent"].get<double>(), 62.5);
}

TEST(Records, ListsAreArraysOrNull) {
  std::optional<std::vector<Message>> none;
  std::optional<std::vector<Message>> empty = std::vector<Message>{};
  EXPECT_TRUE(toJson(none).is_null());
  EXPECT_EQ(toJson(empty), json::array());
}

}  // namespace
}  // namespace kestrale
