// News list, article pages and pictures, against the real server.
#include <gtest/gtest.h>

#include <set>

#include "devserver_process.h"

namespace kestrale::devserver::testing {
namespace {

// One path segment, the way the launcher's page encodes a slug.
std::string encodeSegment(const std::string& text) {
  // Letters, digits and '-', '.', '_', '~' are copied as they are. Every other byte becomes '%'
  // plus two uppercase hex digits, high nibble first. For example, a space (0x20) becomes "%20"
  // and an apostrophe (0x27) becomes "%27".
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Reading each byte as unsigned char keeps bytes of 128 and above non-negative. That makes c >>
  // 4 index 0..15 of kHex and gives std::isalnum a valid argument.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Only <, >, & and the apostrophe are replaced; every other byte is copied. For example, "Tom &
// Jerry" becomes "Tom &amp; Jerry", the form the page test looks for in the body.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '\'') out += "&#39;";
    else out += c;
  }
  return out;
}

TEST(News, PublishedListCoversTheCardKinds) {
  DevserverProcess server;
  auto client = server.client();
  // This limit-20 list is the baseline that the limit-2 request at the end is compared against.
  auto res = client.Get("/api/news?status=published&limit=20");
  ASSERT_TRUE(res);
  auto news = parse(res->body)["news"];
  ASSERT_TRUE(news.is_array());
  std::set<std::string> categories;
  int withPicture = 0, withoutPicture = 0, slugsNeedingEncoding = 0;
  for (const auto& article : news) {
    EXPECT_TRUE(article["title"].is_string());
    EXPECT_EQ(article["status"], "published");
    // value() gives "" to an article without a category, so "no category" counts as a member of
    // the set.
    categories.insert(article.value("category", ""));
    std::string slug = article["slug"];
    // A slug counts when encoding changes it, that is, when it holds a byte outside the copied
    // set.
    if (encodeSegment(slug) != slug) ++slugsNeedingEncoding;
    if (article.contains("image_url")) {
      ++withPicture;
      std::string url = article["image_url"];
      // Picture URLs must be absolute and point at this server's own port. Only the path after
      // that prefix is fetched with the same client.
      std::string prefix = "http://127.0.0.1:" + std::to_string(server.port());
      // rfind with position 0 only matches at the start, so a result of 0 means url begins with
      // prefix.
      ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
      auto picture = client.Get(url.substr(prefix.size()));
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->status, 200);
      EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
      // The first eight bytes must be the PNG file signature.
      EXPECT_EQ(picture->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    } else {
      ++withoutPicture;
    }
  }
  for (const char* c : {"patch-notes", "evenement", "communaute"}) EXPECT_TRUE(categories.count(c)) << c;
  EXPECT_GE(categories.size(), 5u);  // the three, one outside them, and none at all
  EXPECT_GE(withPicture, 2);
  EXPECT_GE(withoutPicture, 1);
  EXPECT_GE(slugsNeedingEncoding, 2);

  auto limited = parse(client.Get("/api/news?status=published&limit=2")->body)["news"];
  EXPECT_EQ(limited.size(), 2u);
  // The limit only truncates: the shorter list must start with the same first article.
  EXPECT_EQ(limited[0], news[0]);
  // A draft query must answer with an empty array, not a missing one.
  EXPECT_EQ(parse(client.Get("/api/news?status=draft&limit=20")->body)["news"].size(), 0u);
}

TEST(News, EveryArticleHasAFrenchPageAtItsEncodedSlug) {
  DevserverProcess server;
  auto client = server.client();
  auto news = parse(client.Get("/api/news?status=published&limit=20")->body)["news"];
  for (const auto& article : news) {
    std::string slug = article["slug"];
    SCOPED_TRACE(slug);
    // Each slug is encoded as a single segment, so spaces, apostrophes and non-ASCII bytes reach
    // the server percent-encoded.
    auto page = client.Get("/news/" + encodeSegment(slug));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("lang=\"fr\""), std::string::npos);
    // The title is searched in escaped form because the page is HTML.
    EXPECT_NE(page->body.find(escapeHtml(article["title"])), std::string::npos);
  }
  // "n'existe pas" encodes to "n%27existe%20pas", a slug that must answer 404 with a body
  // containing "introuvable".
  auto missing = client.Get("/news/" + encodeSegment("n'existe pas"));
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("introuvable"), std::string::npos);
}

}  // namespace
}  // namespace kestrale::devserver::testing
