// The Linux updater file and the key that signs it.
//
// File format of /kestrale/launcher/updater-linux-<arch>:
//   [script bytes][64-byte Ed25519 signature]
// The signature is crypto_sign_detached over every byte before it (the whole script);
// a reader splits off the last 64 bytes and checks them with crypto_sign_verify_detached
// against the public key built into the launcher. The script ends with "exit 0" on a line
// of its own, so `sh` stops before it reaches the binary signature.
#pragma once

#include <sodium.h>

#include <array>
#include <string>

namespace kestrale::devserver {

struct SigningKey {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
  std::string publicHex() const;
};

// Reads the secret key (hex text) from `path`, or creates a fresh pair there (mode 0600)
// when the file does not exist. False with an error text otherwise.
bool loadOrCreateSigningKey(const std::string& path, SigningKey& out, std::string& error);

// The updater script for one processor name, followed by its signature.
std::string signedUpdater(const SigningKey& key, const std::string& arch);

// The processor names the host serves an updater for.
bool knownUpdaterArch(const std::string& arch);

}  // namespace kestrale::devserver
