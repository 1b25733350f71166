// Release builds: no automation, no scripted pickers, no command line.
#include "host/gtk/host_parts.h"

namespace kestrale {

bool automationRequested(int, char**) { return false; }
void allowAutomation(WebKitWebContext*, WebKitWebView*) {}
std::optional<std::string> scriptedPick() { return std::nullopt; }

}  // namespace kestrale
