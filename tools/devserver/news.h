// The news articles of the demo service, their pages and their pictures.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrale::devserver {

// {"news":[...]} newest first; `baseUrl` ("http://127.0.0.1:N") makes picture addresses absolute.
// An empty status lists every article; limit <= 0 lists them all.
nlohmann::json newsList(const std::string& baseUrl, const std::string& status, int limit);

// The French HTML page of the article whose slug is `slug` (already percent-decoded).
std::optional<std::string> articlePage(const std::string& slug);
std::string notFoundPage();

// A generated PNG picture by file name ("patch.png"), or none.
std::optional<std::string> mediaPicture(const std::string& name);

// A width x height RGB PNG: a diagonal gradient between two colours.
std::string gradientPng(int width, int height, unsigned from, unsigned to);

}  // namespace kestrale::devserver
