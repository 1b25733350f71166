// The control API on the second port: faults, the request log, the signing key, the version.
#include "service.h"

namespace kestrale::devserver {

namespace {

// Every control reply is JSON with the given status.
void answer(httplib::Response& res, int status, const nlohmann::json& value) {
  res.status = status;
  res.set_content(jsonText(value), "application/json");
}

// On bad JSON the 400 is already written into res and none is returned, so the caller only needs
// to return. Any JSON value passes, so each caller checks the shape itself.
std::optional<nlohmann::json> body(const httplib::Request& req, httplib::Response& res) {
  nlohmann::json value = nlohmann::json::parse(req.body, nullptr, false);
  if (value.is_discarded()) {
    answer(res, 400, {{"ok", false}, {"error", "body is not JSON"}});
    return std::nullopt;
  }
  return value;
}

}  // namespace

void Service::installControlRoutes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;

  control_.Get("/health", [this](Req, Res res) {
    answer(res, 200, {{"ok", true}, {"port", port_}, {"controlPort", controlPort_}});
  });

  control_.Get("/faults", [this](Req, Res res) { answer(res, 200, {{"faults", faults_.list()}}); });
  control_.Post("/faults", [this](Req req, Res res) {
    auto in = body(req, res);
    if (!in) return;
    Fault fault;
    std::string error;
    // answer returns void, so this return sends the 400 and leaves the handler in one step.
    if (!parseFault(*in, fault, error)) return answer(res, 400, {{"ok", false}, {"error", error}});
    answer(res, 200, {{"ok", true}, {"id", faults_.add(std::move(fault))}});
  });
  control_.Delete("/faults", [this](Req, Res res) {
    faults_.clear();
    answer(res, 200, {{"ok", true}});
  });
  // At most nine digits keeps std::stoi within int range, since 999999999 is below 2^31.
  control_.Delete(R"(/faults/(\d{1,9}))", [this](Req req, Res res) {
    // Gives 404 when no fault has that id, including a once fault that has already been used up.
    bool found = faults_.remove(std::stoi(req.matches[1]));
    answer(res, found ? 200 : 404, {{"ok", found}});
  });

  control_.Get("/log", [this](Req, Res res) { answer(res, 200, log_.list()); });
  control_.Delete("/log", [this](Req, Res res) {
    log_.clear();
    answer(res, 200, {{"ok", true}});
  });

  control_.Get("/public-key", [this](Req, Res res) {
    answer(res, 200, {{"publicKey", config_.signingKey.publicHex()}});
  });

  control_.Get("/latest-version", [this](Req, Res res) { answer(res, 200, {{"version", latestVersion()}}); });
  control_.Put("/latest-version", [this](Req req, Res res) {
    auto in = body(req, res);
    if (!in) return;
    if (!in->is_object() || !in->contains("version") || !(*in)["version"].is_string()) {
      return answer(res, 400, {{"ok", false}, {"error", "version (string) is required"}});
    }
    {
      // latestVersion_ is written only under versionMutex_.
      std::lock_guard<std::mutex> lock(versionMutex_);
      latestVersion_ = (*in)["version"];
    }
    answer(res, 200, {{"ok", true}});
  });
}

}  // namespace kestrale::devserver
