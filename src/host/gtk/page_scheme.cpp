// Serves the page from the bytes compiled into the executable (the GResource of the
// page bundle, prefix /kestrale/page).
#include <libsoup/soup.h>

#include <cstring>
#include <string>
#include <string_view>

#include "host/gtk/host_parts.h"
extern "C" {
#include "kestrale_page_resource.h"  // generated C, without its own extern "C"
}

namespace kestrale {

namespace {

constexpr const char* kResourcePrefix = "/kestrale/page";

// Sent as a header so it holds even for a document that carries none of its own.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' http: https: data:; "
    "font-src 'self'; connect-src 'none'; object-src 'none'; base-uri 'none'; frame-src 'none'";

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Bare MIME types: WebKit takes this text as the type itself, so a "; charset" would
// make style sheets fail the text/css check. Text files of the page are UTF-8.
const char* contentTypeFor(std::string_view path) {
  static constexpr std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"}, {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".png", "image/png"}, {".webp", "image/webp"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".otf", "font/otf"}, {".ttf", "font/ttf"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (endsWith(path, ext)) return type;
  }
  return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, GBytes* body, int status, const char* reason,
            const char* contentType) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, contentType);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit rebuilds the response from these headers, so the type goes in them too.
  soup_message_headers_append(headers, "Content-Type", contentType);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void notFound(WebKitURISchemeRequest* request) {
  static const char kBody[] = "404 : introuvable";
  GBytes* body = g_bytes_new_static(kBody, sizeof kBody - 1);
  finish(request, body, 404, "Not Found", "text/plain");
  g_bytes_unref(body);
}

void onPageRequest(WebKitURISchemeRequest* request, gpointer) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool ownHost = uri && g_uri_get_host(uri) && std::strcmp(g_uri_get_host(uri), kPageHost) == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!ownHost) return notFound(request);
  if (path.empty() || path == "/") path = "/index.html";
  // Resource paths are looked up exactly: no "..", no doubled separators, no escapes.
  if (path.find("..") != std::string::npos || path.find("//") != std::string::npos ||
      path.find('%') != std::string::npos) {
    return notFound(request);
  }
  GBytes* body = g_resources_lookup_data((kResourcePrefix + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!body) return notFound(request);
  finish(request, body, 200, "OK", contentTypeFor(path));
  g_bytes_unref(body);
}

}  // namespace

void registerPageScheme(WebKitWebContext* context) {
  kestrale_page_get_resource();  // keeps the page's resource (registered at load) in the executable
  webkit_web_context_register_uri_scheme(context, kPageScheme, onPageRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

bool isPageAddress(const char* text) {
  if (!text) return false;
  GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  const bool own = g_uri_get_port(uri) == -1 && host && std::strcmp(host, kPageHost) == 0 &&
                   g_ascii_strcasecmp(g_uri_get_scheme(uri), kPageScheme) == 0 && !g_uri_get_userinfo(uri);
  g_uri_unref(uri);
  return own;
}

}  // namespace kestrale
