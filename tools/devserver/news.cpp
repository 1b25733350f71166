/*
 * Serves a fixed set of French demo articles held in memory. newsList filters them by status and
 * count into JSON, giving each picture an absolute address; articlePage finds one article by exact
 * slug and renders it as a standalone HTML page; mediaPicture generates the PNG pictures those
 * pages and lists point to. The article table is a const function-local static, built once on
 * first use and only read afterwards, so server threads share it without a lock. Only the picture
 * cache is guarded by a mutex. Article text always passes through escapeHtml before it goes into
 * markup.
 */
#include "news.h"

#include <map>
#include <mutex>
#include <vector>

namespace kestrale::devserver {

namespace {

// Every field points to a string literal; an empty string marks a missing category or picture, and
// the code tests for that with [0].
struct Article {
  int id;
  const char* status;
  const char* category;  // empty: no category
  const char* slug;
  const char* title;
  const char* excerpt;
  const char* picture;  // file under /media/, empty: none
  const char* publishedAt;
  const char* body;
};

// Newest first. Slugs on purpose hold characters that need percent-encoding
// (a space, accents, a slash), titles hold markup characters.
const std::vector<Article>& articles() {
  // The list is kept newest first, so a limit in newsList keeps the most recent matching articles.
  static const std::vector<Article> kArticles = {
      {106, "published", "patch-notes", "notes-de-mise-a-jour-3.3.5a-semaine-50",
       "Notes de mise à jour — semaine 50",
       "Correctifs de donjons, équilibrage des chevaliers de la mort et nouvelles montures.",
       "patch.png", "2026-12-14T18:00:00Z",
       "Les donjons de la citadelle ont été corrigés.\nLes chevaliers de la mort infligent 3 % de "
       "dégâts en moins en JcJ.\nDeux nouvelles montures attendent les aventuriers à Dalaran."},
      {105, "published", "evenement", "fête des moissons", "Fête des moissons : le grand banquet",
       "Rendez-vous samedi à 21 h devant l'auberge de Comté-du-Lac pour un banquet géant.",
       "event.png", "2026-12-12T12:00:00Z",
       "Le grand banquet de la fête des moissons se tiendra samedi à 21 h.\nApportez vos meilleurs "
       "plats : un prix récompensera le plus beau festin."},
      {104, "published", "communaute", "recrutement-guilde", "Recrutement : <Les Veilleurs> & amis",
       "La guilde <Les Veilleurs> cherche soigneurs et tanks pour ses raids du mercredi.", "",
       "2026-12-10T09:30:00Z",
       "Les Veilleurs recrutent des soigneurs et des tanks motivés.\nContactez Korgath en jeu."},
      {103, "published", "maintenance", "maintenance/jeudi", "Maintenance du royaume jeudi",
       "Le royaume sera indisponible jeudi de 6 h à 8 h pour une mise à jour matérielle.",
       "maintenance.png", "2026-12-08T16:45:00Z",
       "Le royaume sera indisponible jeudi de 6 h à 8 h.\nMerci de votre patience."},
      {102, "published", "", "bienvenue", "Bienvenue sur Kestrale",
       "Tout ce qu'il faut savoir pour bien commencer l'aventure.", "", "2026-12-01T10:00:00Z",
       "Bienvenue sur Kestrale !\nInstallez le jeu depuis le launcher et rejoignez-nous en Norfendre."},
      {101, "draft", "patch-notes", "brouillon-semaine-51", "Notes de mise à jour — semaine 51",
       "Brouillon, pas encore publié.", "patch.png", "2026-12-20T18:00:00Z", "Brouillon."},
  };
  return kArticles;
}

// Replaces the five markup-significant ASCII characters byte by byte; UTF-8 multi-byte sequences
// pass through unchanged because none of their bytes equal these values. Example: "<Les Veilleurs>
// & amis" becomes "&lt;Les Veilleurs&gt; &amp; amis".
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the title is escaped here; `inner` is inserted as-is, so callers must escape any text they
// put into it.
std::string page(const std::string& title, const std::string& inner) {
  return "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\">"
         "<title>" + escapeHtml(title) + " — Kestrale</title>"
         "<style>body{background:#0a0810;color:#e9e4f5;font-family:sans-serif;max-width:46rem;"
         "margin:3rem auto;padding:0 1rem;line-height:1.6}h1{color:#c084fc}"
         ".meta{color:#8b85a0;font-size:.9rem}img{max-width:100%;border-radius:8px}</style>"
         "</head><body>" + inner + "</body></html>\n";
}

}  // namespace

nlohmann::json newsList(const std::string& baseUrl, const std::string& status, int limit) {
  nlohmann::json list = nlohmann::json::array();
  for (const Article& a : articles()) {
    // The status filter runs before the limit check, so the limit counts only matching articles.
    // With status "published" and limit 2 the result is 106 and 105: the loop breaks on the third
    // match, 104.
    if (!status.empty() && status != a.status) continue;
    if (limit > 0 && static_cast<int>(list.size()) >= limit) break;
    nlohmann::json item = {{"id", a.id},
                           {"title", a.title},
                           {"slug", a.slug},
                           {"excerpt", a.excerpt},
                           {"status", a.status},
                           {"published_at", a.publishedAt},
                           {"author", "L'équipe Kestrale"}};
    // An absent category or picture leaves out the key entirely rather than sending an empty
    // string.
    if (a.category[0]) item["category"] = a.category;
    // The absolute address points at the /media/ path, whose pictures come from mediaPicture.
    if (a.picture[0]) item["image_url"] = baseUrl + "/media/" + a.picture;
    list.push_back(item);
  }
  return {{"news", list}};
}

std::optional<std::string> articlePage(const std::string& slug) {
  for (const Article& a : articles()) {
    // The comparison is an exact byte match and does not check the status, so a draft is found by
    // its slug too.
    if (slug != a.slug) continue;
    std::string paragraphs;
    std::string body = a.body;
    size_t start = 0;
    // Each newline-separated line becomes one paragraph. For "a\nb": start 0 gives end 1 and
    // "<p>a</p>"; start 2 gives end npos, changed to 3, and "<p>b</p>"; start 4 is past the size,
    // so the loop ends. The <= means an empty body, or a trailing newline, yields one final empty
    // paragraph.
    while (start <= body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      paragraphs += "<p>" + escapeHtml(body.substr(start, end - start)) + "</p>";
      start = end + 1;
    }
    // The src is relative, so the image loads from whatever host served the page.
    std::string picture = a.picture[0] ? "<img alt=\"\" src=\"/media/" + std::string(a.picture) + "\">" : "";
    // Keeps the first ten characters of the ISO timestamp, its YYYY-MM-DD part.
    return page(a.title, "<article><h1>" + escapeHtml(a.title) + "</h1><p class=\"meta\">Publié le " +
                             std::string(a.publishedAt).substr(0, 10) + "</p>" + picture + paragraphs +
                             "</article>");
  }
  return std::nullopt;
}

std::string notFoundPage() {
  return page("Page introuvable", "<h1>Page introuvable</h1><p>Cet article n'existe pas ou a été retiré.</p>");
}

// Only names listed in kColours are served; any other name returns nullopt before the lock is
// taken. Each picture is generated on the first request and kept, and the result is returned as a
// copy.
std::optional<std::string> mediaPicture(const std::string& name) {
  static const std::map<std::string, std::pair<unsigned, unsigned>> kColours = {
      {"patch.png", {0x2a1650, 0xa855f7}},
      {"event.png", {0x4a2a05, 0xf59e0b}},
      {"maintenance.png", {0x06303a, 0x06b6d4}},
  };
  static std::mutex mutex;
  static std::map<std::string, std::string> made;
  auto colours = kColours.find(name);
  if (colours == kColours.end()) return std::nullopt;
  // The lock is held while a picture is generated, so concurrent first requests for the same name
  // produce it only once.
  std::lock_guard<std::mutex> lock(mutex);
  auto& png = made[name];
  // An empty cached string counts as not yet made, so if gradientPng returned nothing, the next
  // call tries again.
  if (png.empty()) png = gradientPng(640, 360, colours->second.first, colours->second.second);
  return png;
}

}  // namespace kestrale::devserver
