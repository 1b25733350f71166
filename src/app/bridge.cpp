/*
 * Holds the table of page-callable operations, kept sorted by name, and checks each call against
 * it before running it. dispatch finds the name by binary search, refuses a wrong argument count
 * or type with a French message, and otherwise runs the operation, turning any exception into that
 * operation's fixed failure answer. The table is built once on first use; toWire turns answers
 * into text for the page.
 */
#include "app/bridge.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrale {

namespace {

using enum ArgType;

// Precondition: fits has already confirmed a string at i; get_ref reads it in place, without a
// copy.
const std::string& str(const json& args, size_t i) { return args[i].get_ref<const std::string&>(); }
int64_t integer(const json& args, size_t i) {
  // Unsigned JSON integers are read as uint64_t and cast; fits has checked they are at most
  // INT64_MAX, so the value is kept, e.g. an unsigned 42 stays 42.
  return args[i].is_number_unsigned() ? static_cast<int64_t>(args[i].get<uint64_t>())
                                      : args[i].get<int64_t>();
}

// Shared failure form for operations that answer an {ok, error} object.
json resultFailure() { return {{"ok", false}, {"error", "Erreur interne"}}; }

std::vector<Operation> makeTable() {
  // Each entry: name, argument types, whether it answers, failure form, runner. Entries may stand
  // in any order; they are sorted below.
  std::vector<Operation> t = {
      {"AddContact", {String}, true, {{"ok", false}},
       [](App& a, const json& x) { return a.AddContact(str(x, 0)); }},
      {"ApplyUpdate", {String}, true, resultFailure(),
       [](App& a, const json& x) { return a.ApplyUpdate(str(x, 0)); }},
      {"AutoDetectWow", {}, true, toJson(DetectResult{}),
       [](App& a, const json&) { return toJson(a.AutoDetectWow()); }},
      {"CheckForUpdate", {}, true, {{"update", false}, {"error", "Erreur interne"}},
       [](App& a, const json&) { return a.CheckForUpdate(); }},
      {"DownloadClient", {String}, false, nullptr,
       [](App& a, const json& x) {
         // No answer: the outcome of the download reaches the page through "download:progress"
         // events instead.
         a.DownloadClient(str(x, 0));
         return json();
       }},
      {"GetContacts", {}, true, nullptr, [](App& a, const json&) { return toJson(a.GetContacts()); }},
      {"GetInstallInfo", {}, true, toJson(InstallInfo{}),
       [](App& a, const json&) { return toJson(a.GetInstallInfo()); }},
      {"GetMessages", {Integer}, true, nullptr,
       [](App& a, const json& x) { return toJson(a.GetMessages(integer(x, 0))); }},
      {"GetNews", {}, true, nullptr, [](App& a, const json&) { return a.GetNews(); }},
      {"GetSession", {}, true, nullptr,
       [](App& a, const json&) {
         auto s = a.GetSession();
         // Signed out: the page receives JSON null.
         return s ? toJson(*s) : json();
       }},
      {"GetUnreadCount", {}, true, 0, [](App& a, const json&) { return json(a.GetUnreadCount()); }},
      {"LaunchWow", {String}, true, resultFailure(),
       [](App& a, const json& x) { return a.LaunchWow(str(x, 0)); }},
      {"LaunchWowAutoLogin", {String, String, String}, true, resultFailure(),
       [](App& a, const json& x) { return a.LaunchWowAutoLogin(str(x, 0), str(x, 1), str(x, 2)); }},
      {"LocateWowDir", {}, true, toJson(DetectResult{}),
       [](App& a, const json&) { return toJson(a.LocateWowDir()); }},
      {"Login", {String, String}, true, resultFailure(),
       [](App& a, const json& x) { return a.Login(str(x, 0), str(x, 1)); }},
      {"Logout", {}, false, nullptr,
       [](App& a, const json&) {
         a.Logout();
         return json();
       }},
      {"ProtectToken", {String}, true, "", [](App& a, const json& x) { return json(a.ProtectToken(str(x, 0))); }},
      {"Register", {String, String, String}, true, resultFailure(),
       [](App& a, const json& x) { return a.Register(str(x, 0), str(x, 1), str(x, 2)); }},
      {"RestoreSession", {String, Integer, String}, false, nullptr,
       [](App& a, const json& x) {
         a.RestoreSession(str(x, 0), integer(x, 1), str(x, 2));
         return json();
       }},
      {"SelectWowExe", {}, true, "", [](App& a, const json&) { return json(a.SelectWowExe()); }},
      {"SendMessage", {Integer, String}, true, resultFailure(),
       [](App& a, const json& x) { return a.SendMessage(integer(x, 0), str(x, 1)); }},
      {"UnprotectToken", {String}, true, "",
       [](App& a, const json& x) { return json(a.UnprotectToken(str(x, 0))); }},
      {"ValidateWowPath", {String}, true, false,
       [](App& a, const json& x) { return json(a.ValidateWowPath(str(x, 0))); }},
  };
  // findOperation's lower_bound relies on this order and compares with the same std::string
  // ordering.
  std::sort(t.begin(), t.end(), [](const Operation& l, const Operation& r) { return l.name < r.name; });
  return t;
}

bool fits(const json& v, ArgType type) {
  switch (type) {
    case String:
      return v.is_string();
    case Integer:
      // Signed integers pass; unsigned ones only up to INT64_MAX, so 9223372036854775808 is
      // refused instead of turning negative. A number like 1.0 is stored as a float and fails.
      if (v.is_number_integer() && !v.is_number_unsigned()) return true;
      if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
      return false;  // a number with a fraction, or any other type
  }
  return false;
}

const char* typeName(ArgType type) { return type == String ? "une chaîne" : "un entier"; }

}  // namespace

const std::vector<Operation>& operations() {
  // Function-local static: initialised once, and C++11 makes that initialisation thread-safe,
  // which matters since dispatch runs on worker threads.
  static const std::vector<Operation> table = makeTable();
  return table;
}

const Operation* findOperation(std::string_view name) {
  const auto& t = operations();
  auto it = std::lower_bound(t.begin(), t.end(), name,
                             [](const Operation& op, std::string_view n) { return op.name < n; });
  // lower_bound may stop on a neighbour, so the name is compared again: "Get" lands on
  // "GetContacts" and finds nothing.
  return it != t.end() && it->name == name ? &*it : nullptr;
}

CallOutcome dispatch(App& app, std::string_view name, const json& args) {
  CallOutcome out;
  const Operation* op = findOperation(name);
  if (!op) {
    out.refused = true;
    out.refusal = "Opération inconnue : " + std::string(name);
    return out;
  }
  // Arguments must be a JSON array of exactly the signature's length; there are no defaults.
  if (!args.is_array() || args.size() != op->args.size()) {
    out.refused = true;
    out.refusal = op->name + " attend " + std::to_string(op->args.size()) + " argument(s), reçu " +
                  (args.is_array() ? std::to_string(args.size()) : std::string("autre chose qu'une liste"));
    return out;
  }
  for (size_t i = 0; i < op->args.size(); ++i) {
    // Checked in order: the refusal names the first argument that does not fit, counting from 1.
    if (!fits(args[i], op->args[i])) {
      out.refused = true;
      out.refusal = op->name + " : l'argument " + std::to_string(i + 1) + " doit être " + typeName(op->args[i]);
      return out;
    }
  }
  try {
    out.value = op->run(app, args);
  } catch (...) {
    out.value = op->failure;
  }
  return out;
}

// Indent -1 gives compact output; ensure_ascii false keeps UTF-8 as it is; replace puts U+FFFD in
// place of invalid bytes instead of throwing.
std::string toWire(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace kestrale
