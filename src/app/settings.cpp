/*
 * Fills a Settings with the values compiled in from build_config.h; pollPeriod and
 * downloadStallLimit keep their member defaults.
 */
#include "app/settings.h"

#include "build_config.h"

namespace kestrale {

Settings Settings::builtIn() {
  Settings s;
  s.serviceBaseUrl = config::kServiceBaseUrl;
  s.storageBaseUrl = config::kStorageBaseUrl;
  s.realmHost = config::kRealmHost;
  s.portalHost = config::kPortalHost;
  s.communityInviteUrl = config::kCommunityInviteUrl;
  s.updaterPublicKeyHex = config::kUpdaterPublicKeyHex;
  s.launcherVersion = config::kLauncherVersion;
  return s;
}

}  // namespace kestrale
