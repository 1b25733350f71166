// The built-in values, gathered so that tests can point the same code elsewhere.
#pragma once

#include <chrono>
#include <string>

namespace kestrale {

struct Settings {
  std::string serviceBaseUrl;   // ServiceBaseUrl: scheme and host of the web service
  std::string storageBaseUrl;   // StorageBaseUrl: scheme and host of the download host
  std::string realmHost;        // RealmHost
  std::string portalHost;       // PortalHost
  std::string communityInviteUrl;
  std::string updaterPublicKeyHex;
  std::string launcherVersion;  // LauncherVersion
  std::chrono::milliseconds pollPeriod{5000};
  // A client download that receives no data for this long ends like a failed read
  // (whole seconds; there is no limit on its total time).
  std::chrono::milliseconds downloadStallLimit{30000};

  // The values compiled in from the KESTRALE_* CMake cache variables.
  static Settings builtIn();
};

}  // namespace kestrale
