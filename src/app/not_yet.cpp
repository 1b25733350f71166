// Operations whose subsystem has not landed yet. The bridge turns the exception into
// the operation's failure form, so the page sees exactly what a failure looks like.
// Each subsystem removes its operations from here as it implements them.
#include <stdexcept>

#include "app/app.h"

namespace kestrale {

namespace {
[[noreturn]] void notYet() { throw std::runtime_error("Fonction non disponible"); }
}  // namespace

json App::ApplyUpdate(const std::string&) { notYet(); }
DetectResult App::AutoDetectWow() { notYet(); }
json App::CheckForUpdate() { notYet(); }
json App::LaunchWow(const std::string&) { notYet(); }
json App::LaunchWowAutoLogin(const std::string&, const std::string&, const std::string&) { notYet(); }
DetectResult App::LocateWowDir() { notYet(); }
std::string App::SelectWowExe() { notYet(); }

}  // namespace kestrale
