// Protects the remembered session token for this user on this machine: XChaCha20-
// Poly1305 with a random per-user key kept in a 0600 file, and the machine id and uid
// as associated data, so a copied home folder or another account cannot unprotect it.
// Form: standard base64 of (version byte, 24-byte nonce, ciphertext with tag).
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"

namespace kestrale {

namespace {

// Stored as the first byte of every protected text; unprotectToken refuses any other value.
constexpr unsigned char kFormatVersion = 1;
constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

bool sodiumReady() {
  // sodium_init runs once, through the static's thread-safe initialisation, and its result is kept
  // for the whole process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string associatedData() {
  std::string machine;
  // The first of the two files whose first line is non-empty wins; with neither, the machine part
  // is empty, but the uid still binds the text.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (in && std::getline(in, machine) && !machine.empty()) break;
  }
  return "kestrale-token-v1|" + machine + "|" + std::to_string(getuid());
}

bool readKey(const std::string& path, std::vector<unsigned char>& key) {
  // O_NOFOLLOW refuses a link at the key path; the key must then be a regular file of this user,
  // exactly kKeyBytes long.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
            static_cast<size_t>(st.st_size) == kKeyBytes;
  // The key is sized before the read, so it holds kKeyBytes bytes even when reading fails.
  key.assign(kKeyBytes, 0);
  ok = ok && read(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
  close(fd);
  return ok;
}

// Written aside, then linked into place: two first starts agree on one key.
bool createKey(const std::string& dir, const std::string& path, std::vector<unsigned char>& key) {
  // mkostemp replaces the six X's of tmp in place.
  std::string tmp = dir + "/.token.key.XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fchmod(fd, 0600);
  std::vector<unsigned char> fresh(kKeyBytes);
  randombytes_buf(fresh.data(), fresh.size());
  bool ok = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && fsync(fd) == 0;
  close(fd);
  sodium_memzero(fresh.data(), fresh.size());
  // EEXIST means another start linked its key first; that is accepted, and readKey below loads
  // whichever key is in place, so both starts use the same key.
  if (ok && link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  // The temporary name is removed in every case; after a successful link the key stays reachable
  // under path.
  unlink(tmp.c_str());
  return ok && readKey(path, key);
}

bool loadKey(bool create, std::vector<unsigned char>& key) {
  auto dir = tokenKeyDir();
  if (!dir) return false;
  const std::string path = *dir + "/token.key";
  if (readKey(path, key)) return true;
  // Only protectToken asks for creation; unprotecting with no key fails rather than make a key
  // that could not match.
  if (!create || !makePrivateDir(*dir).ok()) return false;
  return createKey(*dir, path, key);
}

}  // namespace

std::optional<std::string> LinuxPlatform::protectToken(const std::string& token) {
  if (!sodiumReady()) return std::nullopt;
  std::vector<unsigned char> key;
  if (!loadKey(true, key)) return std::nullopt;
  const std::string ad = associatedData();
  // Version byte, nonce, then the ciphertext: the token's length plus the tag. A 10-byte token
  // gives 1 + 24 + 10 + 16 = 51 bytes.
  std::vector<unsigned char> out(1 + kNonceBytes + token.size() + kTagBytes);
  out[0] = kFormatVersion;
  unsigned char* nonce = out.data() + 1;
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceBytes, &written, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
      reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nullptr, nonce, key.data());
  sodium_memzero(key.data(), key.size());
  // ENCODED_LEN counts the terminating NUL that bin2base64 writes; the resize below removes it.
  std::string b64(sodium_base64_ENCODED_LEN(out.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), out.data(), out.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the terminating NUL
  return b64;
}

std::optional<std::string> LinuxPlatform::unprotectToken(const std::string& protectedText) {
  if (!sodiumReady() || protectedText.empty()) return std::nullopt;
  // Decoding never yields more bytes than the text has characters, so this buffer is large enough.
  std::vector<unsigned char> raw(protectedText.size());
  size_t rawLen = 0;
  const char* end = nullptr;
  // The whole text must decode: end has to reach its last character, so trailing non-base64 text
  // is refused.
  if (sodium_base642bin(raw.data(), raw.size(), protectedText.data(), protectedText.size(), nullptr, &rawLen,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != protectedText.data() + protectedText.size()) {
    return std::nullopt;
  }
  // Anything shorter than version, nonce and tag cannot be valid; an empty token still gives 1 +
  // 24 + 16 = 41 bytes.
  if (rawLen < 1 + kNonceBytes + kTagBytes || raw[0] != kFormatVersion) return std::nullopt;
  std::vector<unsigned char> key;
  if (!loadKey(false, key)) return std::nullopt;
  const std::string ad = associatedData();
  const unsigned char* nonce = raw.data() + 1;
  const unsigned char* cipher = nonce + kNonceBytes;
  const size_t cipherLen = rawLen - 1 - kNonceBytes;
  std::string token(cipherLen - kTagBytes, '\0');
  unsigned long long plainLen = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(token.data()), &plainLen, nullptr, cipher, cipherLen,
      reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nonce, key.data());
  sodium_memzero(key.data(), key.size());
  // A different key, machine id or uid, or any changed byte makes decryption fail here.
  if (rc != 0) return std::nullopt;
  token.resize(plainLen);
  return token;
}

}  // namespace kestrale
