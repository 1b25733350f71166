// Operations whose subsystem has not landed yet. The bridge turns the exception into
// the operation's failure form, so the page sees exactly what a failure looks like.
// Each subsystem removes its operations from here as it implements them.
#include <stdexcept>

#include "app/app.h"

namespace kestrale {

namespace {
[[noreturn]] void notYet() { throw std::runtime_error("Fonction non disponible"); }
}  // namespace

json App::AddContact(const std::string&) { notYet(); }
json App::ApplyUpdate(const std::string&) { notYet(); }
DetectResult App::AutoDetectWow() { notYet(); }
json App::CheckForUpdate() { notYet(); }
void App::DownloadClient(const std::string&) { notYet(); }
std::optional<std::vector<Contact>> App::GetContacts() { notYet(); }
std::optional<std::vector<Message>> App::GetMessages(int64_t) { notYet(); }
json App::GetNews() { notYet(); }
std::optional<Session> App::GetSession() { notYet(); }
int64_t App::GetUnreadCount() { notYet(); }
json App::LaunchWow(const std::string&) { notYet(); }
json App::LaunchWowAutoLogin(const std::string&, const std::string&, const std::string&) { notYet(); }
DetectResult App::LocateWowDir() { notYet(); }
json App::Login(const std::string&, const std::string&) { notYet(); }
void App::Logout() { notYet(); }
json App::Register(const std::string&, const std::string&, const std::string&) { notYet(); }
void App::RestoreSession(const std::string&, int64_t, const std::string&) { notYet(); }
std::string App::SelectWowExe() { notYet(); }
json App::SendMessage(int64_t, const std::string&) { notYet(); }

}  // namespace kestrale
