// What App needs from the desktop shell: the context kept by the start hook.
// The GTK host implements it (host/gtk); tests use a recording double.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrale {

class HostContext {
 public:
  virtual ~HostContext() = default;

  // Delivers an event to the page, its payload as data. Safe from any thread; events
  // reach the page in the order in which they were emitted.
  virtual void emit(const std::string& name, const nlohmann::json& payload) = 0;

  // Shows the folder picker and blocks the calling worker thread until the player
  // answers. The picked folder, or the empty text for a cancel or a failed dialog.
  virtual std::string pickFolder(const std::string& title) = 0;

  // Shows the file picker with one filter; same answer rules as pickFolder.
  virtual std::string pickFile(const std::string& title, const std::string& filterName,
                               const std::string& pattern) = 0;

  // Asks the shell to quit: the before-close hook ends the process with exit code 0.
  virtual void quit() = 0;
};

}  // namespace kestrale
