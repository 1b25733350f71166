// Entry point: makes the one App, describes the window and runs the host.
#include <cstdio>

#include "app/app.h"
#include "host/gtk/host_run.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  // Declared before app, so platform and http outlive it.
  kestrale::LinuxPlatform platform;
  kestrale::CurlHttpClient http;
  kestrale::App app(platform, http);

  kestrale::WindowLook window;
  window.title = "Kestrale Launcher";
  window.width = 1100;
  window.height = 700;
  window.minWidth = 900;
  window.minHeight = 600;
  window.red = 10;
  window.green = 8;
  window.blue = 16;
  window.alpha = 255;

  const kestrale::HostEnd end = kestrale::runHost(app, window, argc, argv);
  // Exit code 1 only when the web view failed. Any other end writes its error text to stderr, even
  // when that text is empty, and exits with 0.
  if (end.kind == kestrale::HostEnd::Kind::WebViewFailed) return 1;
  std::fprintf(stderr, "Error: %s\n", end.error.c_str());
  return 0;
}
