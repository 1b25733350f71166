// kestrale-devserver: a local Kestrale web service and download host for the demo and the tests.
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "archives.h"
#include "options.h"
#include "service.h"
#include "updater.h"

using namespace kestrale::devserver;

namespace {

// Prints the error with the program prefix and returns 1, so every startup failure exits with
// status 1, apart from usage errors, which exit with 2.
int fail(const std::string& error) {
  std::fprintf(stderr, "kestrale-devserver: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  // argv[0] is skipped; on a bad or unknown option the error is followed by the full usage text
  // and the process exits with 2.
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "kestrale-devserver: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  // Help is checked only after the whole list parsed, so a bad option next to --help still fails
  // with status 2.
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // libsodium must be initialised before the signing key is loaded or created.
  if (sodium_init() < 0) return fail("libsodium cannot start");

  SigningKey key;
  // This runs before the --print-public-key check, so the printed key is the same one the service
  // signs with.
  if (!loadOrCreateSigningKey(options.signingKeyPath, key, error)) return fail(error);
  if (options.printPublicKey) {
    std::printf("%s\n", key.publicHex().c_str());
    return 0;
  }

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, writing to a client that has closed its socket returns an error instead
  // of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  ServiceConfig config;
  if (!prepareArchives(options.cacheDir, options.clientSize, options.hdSize, config.archives, error)) {
    return fail(error);
  }
  config.signingKey = key;
  config.latestVersion = options.latestVersion;
  config.replyDelayMs = options.replyDelayMs;

  Service service(config);
  if (!service.bind(options.port, options.controlPort, error)) return fail(error);
  service.start();

  // The two bare port numbers come first, as the usage text promises; the flush matters when
  // stdout is a pipe and therefore fully buffered.
  std::printf("%d\n%d\n", service.port(), service.controlPort());
  std::printf("kestrale-devserver: service http://127.0.0.1:%d, control http://127.0.0.1:%d\n", service.port(),
              service.controlPort());
  std::printf("demo account: %s / %s\n", kDemoUsername, kDemoPassword);
  std::printf("updater public key: %s\n", key.publicHex().c_str());
  std::printf("archives: %s %s\n", config.archives.clientZip.c_str(), config.archives.hdPack.c_str());
  std::fflush(stdout);

  int signal = 0;
  // Blocks until SIGINT or SIGTERM arrives; stop() then ends pending waits and joins both server
  // threads.
  sigwait(&stopSignals, &signal);
  service.stop();
  return 0;
}
