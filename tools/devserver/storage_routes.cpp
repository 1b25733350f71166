// The download host: client archives, version.json, the signed updater; and news pictures.
#include "news.h"
#include "service.h"

namespace kestrale::devserver {

void Service::installStorageRoutes() {
  route("GET", "/kestrale/WoW.zip", [this](const httplib::Request&) {
    return Reply::file(config_.archives.clientZip, "application/zip");
  });
  route("GET", "/kestrale/WoWTLK-HD.7z", [this](const httplib::Request&) {
    return Reply::file(config_.archives.hdPack, "application/x-7z-compressed");
  });

  route("GET", "/kestrale/launcher/version.json", [this](const httplib::Request& req) {
    std::string version = latestVersion();
    return Reply::json(200, {{"version", version},
                             {"download_url", baseUrl(req) + "/kestrale/launcher/Kestrale-Launcher-" + version + ".zip"},
                             {"release_notes", "Version " + version +
                                                   " : connexion plus rapide, corrections du chat KesNET "
                                                   "et de l'installation HD."}});
  });

  // Signed once per start: the file is small and the key does not change while running.
  auto updaters = std::make_shared<std::map<std::string, std::string>>();
  for (const char* arch : {"x86_64", "aarch64"}) (*updaters)[arch] = signedUpdater(config_.signingKey, arch);
  route("GET", "/kestrale/launcher/updater-linux-([^/]+)", [updaters](const httplib::Request& req) {
    auto it = updaters->find(req.matches[1]);
    if (it == updaters->end()) return Reply::html(404, "<html><body><h1>404 Not Found</h1></body></html>");
    Reply r;
    r.contentType = "application/octet-stream";
    r.body = it->second;
    return r;
  });

  route("GET", "/media/([^/]+)", [](const httplib::Request& req) {
    auto png = mediaPicture(req.matches[1]);
    if (!png) return Reply::html(404, "<html><body><h1>404 Not Found</h1></body></html>");
    Reply r;
    r.contentType = "image/png";
    r.body = *png;
    r.headers.push_back({"Cache-Control", "max-age=3600"});
    return r;
  });

  // Anything else: the answer a real host gives for a path it does not know.
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    route(method, ".*", [](const httplib::Request& req) {
      if (req.path.rfind("/api/", 0) == 0) return Reply::json(404, {{"ok", false}, {"error", "Introuvable"}});
      return Reply::html(404, notFoundPage());
    });
  }
}

}  // namespace kestrale::devserver
