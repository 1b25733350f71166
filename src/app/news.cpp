// The news feed: the service's published articles, passed to the page whole.
#include <sstream>

#include "app/app.h"

namespace kestrale {

namespace {

// Reads the first JSON value of the body; what follows it is not looked at.
std::optional<json> firstJsonValue(const std::string& body) {
  std::istringstream in(body);
  json value;
  try {
    in >> value;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

json App::GetNews() {
  HttpRequest request;
  request.url = settings_.serviceBaseUrl + "/api/news?status=published&limit=20";
  auto answer = fetchWhole(http_, request);
  if (!answer.ok()) return nullptr;  // the status is not looked at, only the body

  auto value = firstJsonValue(answer->body);
  if (!value || !value->is_object()) return nullptr;  // the literal null has no "news" either
  auto news = value->find("news");
  if (news == value->end() || !news->is_array()) return nullptr;

  json articles = json::array();
  for (auto& item : *news) {
    if (item.is_object()) articles.push_back(std::move(item));
  }
  return articles;
}

}  // namespace kestrale
