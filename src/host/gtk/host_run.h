// The desktop host on GTK + WebKitGTK: the window, the web view serving the page,
// the channel to App and the lifecycle. No GTK type leaks out of this header, so
// main.cpp stays free of toolkit includes.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"

namespace kestrale {

// The window as main describes it. Sizes are logical pixels.
struct WindowLook {
  std::string title;
  int width = 0;
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;  // window and web view background
};

// Why the host came back. Every other end of the process passes through a hook.
struct HostEnd {
  enum class Kind { CannotRun, WebViewFailed };
  Kind kind = Kind::CannotRun;
  std::string error;
};

// Runs the host until the process ends; returns only when it could not run.
// argv is read only in automation builds (for --automation).
HostEnd runHost(App& app, const WindowLook& window, int argc, char** argv);

}  // namespace kestrale
