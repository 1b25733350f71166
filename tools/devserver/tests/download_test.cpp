// The download host's files (archives, version.json, signed updater), the signing key, and stopping.
#include <gtest/gtest.h>
#include <sodium.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "devserver_process.h"

namespace fs = std::filesystem;

namespace kestrale::devserver::testing {
namespace {

// Runs a shell command and returns everything it wrote to stdout; the exit status is dropped, and
// an empty string comes back when popen fails.
std::string runOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Lists every entry under root as a relative path, folders with a trailing slash, so expectations
// can name files and folders alike.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  return out;
}

TEST(Archives, UnpackWith7zIntoThePromisedTrees) {
  // Asks the server for a 1 MiB client archive and a 512 KiB HD pack instead of its own sizes.
  DevserverProcess server({"--client-size", "1M", "--hd-size", "512K"});
  auto client = server.client();
  struct Case {
    const char* path;
    const char* contentType;
    uint64_t size;
    std::set<std::string> mustHave;
    std::set<std::string> topLevel;
  };
  const Case cases[] = {
      {"/kestrale/WoW.zip", "application/zip", 1 << 20,
       {"WoW-3.3.5a/Wow.exe", "WoW-3.3.5a/Data/", "WoW-3.3.5a/Data/frFR/", "WoW-3.3.5a/WTF/",
        "WoW-3.3.5a/WTF/Config.wtf"},
       {"WoW-3.3.5a/"}},
      {"/kestrale/WoWTLK-HD.7z", "application/x-7z-compressed", 512 << 10,
       {"Data/lichking.MPQ", "Interface/HD/"},
       {"Data/", "Interface/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    auto res = client.Get(c.path);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
    // The declared length must equal the bytes actually received.
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
    // The body may exceed the requested size by less than 64 KiB; for the client archive that
    // means from 1048576 up to, but not including, 1114112 bytes.
    EXPECT_GE(res->body.size(), c.size);
    EXPECT_LT(res->body.size(), c.size + 64 * 1024);
    fs::path archive = fs::path(dir.path()) / fs::path(c.path).filename();
    std::ofstream(archive, std::ios::binary) << res->body;
    fs::path out = fs::path(dir.path()) / "out";
    // 7z exits non-zero on a damaged or truncated archive, so a zero status shows the whole file
    // arrived intact.
    ASSERT_EQ(std::system(("7z x -y -bd '" + archive.string() + "' '-o" + out.string() + "' >/dev/null").c_str()), 0);
    auto files = tree(out);
    for (const auto& entry : c.mustHave) EXPECT_TRUE(files.count(entry)) << entry;
    std::set<std::string> top;
    // Only the direct children of out, each given a slash: the client archive must hold the single
    // WoW-3.3.5a folder, the HD pack exactly Data and Interface.
    for (const auto& e : fs::directory_iterator(out)) top.insert(e.path().filename().string() + "/");
    EXPECT_EQ(top, c.topLevel);
  }
}

TEST(Updater, SignatureVerifiesWithThePrintedPublicKey) {
  ASSERT_GE(sodium_init(), 0);
  TempDir dir;
  // The keys subfolder does not exist yet, so the binary has to create it along with the key file.
  std::string keyFile = dir.path() + "/keys/signing.key";
  std::string printed = runOutput(std::string(KESTRALE_DEVSERVER_PATH) + " --print-public-key --signing-key " + keyFile);
  // 64 hex digits encode the 32-byte public key; the line break makes 65.
  ASSERT_EQ(printed.size(), 65u);  // 64 hex digits and a line break
  std::string publicHex = printed.substr(0, 64);
  struct stat st {};
  ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
  // Only the owner may read or write the private key file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  DevserverProcess server({"--signing-key", keyFile});
  EXPECT_EQ(parse(server.control().Get("/public-key")->body)["publicKey"], publicHex);
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  ASSERT_EQ(sodium_hex2bin(pk, sizeof pk, publicHex.data(), publicHex.size(), nullptr, nullptr, nullptr), 0);

  auto client = server.client();
  for (const char* arch : {"x86_64", "aarch64"}) {
    SCOPED_TRACE(arch);
    auto res = client.Get(std::string("/kestrale/launcher/updater-linux-") + arch);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    std::string file = res->body;
    ASSERT_GT(file.size(), crypto_sign_BYTES);
    // The last crypto_sign_BYTES (64) bytes are the detached signature; everything before them is
    // the signed content.
    size_t signedSize = file.size() - crypto_sign_BYTES;
    auto* bytes = reinterpret_cast<unsigned char*>(file.data());
    EXPECT_EQ(crypto_sign_verify_detached(bytes + signedSize, bytes, signedSize, pk), 0);
    // Flipping a single bit in the middle of the signed part must make verification fail.
    bytes[signedSize / 2] ^= 1;
    EXPECT_NE(crypto_sign_verify_detached(bytes + signedSize, bytes, signedSize, pk), 0);
  }
  // Only the two architectures signed at start are served; any other name gets 404.
  EXPECT_EQ(client.Get("/kestrale/launcher/updater-linux-mips")->status, 404);
}

TEST(Updater, TheSignedFileRunsWithShAndRecordsItsArguments) {
  DevserverProcess server;
  auto res = server.client().Get("/kestrale/launcher/updater-linux-x86_64");
  ASSERT_TRUE(res);
  TempDir dir;
  std::string updater = dir.path() + "/kestrale-updater";
  std::string log = dir.path() + "/kestrale-update.log";
  std::ofstream(updater, std::ios::binary) << res->body;
  // The URL holds a space inside single quotes; the log must show it whole, so the script keeps an
  // argument with a space as one value.
  std::string command = "sh " + updater + " --pid 0 --target /nonexistent --url 'http://x/y z' --log " + log;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("url=http://x/y z"), std::string::npos) << text;
}

TEST(Updater, AnExistingKeyIsKeptAndABrokenOneRefused) {
  TempDir dir;
  std::string keyFile = dir.path() + "/signing.key";
  std::string binary = KESTRALE_DEVSERVER_PATH;
  // Two runs on the same key file must print the same public key, and a file holding garbage must
  // make the binary exit non-zero.
  std::string first = runOutput(binary + " --print-public-key --signing-key " + keyFile);
  EXPECT_EQ(runOutput(binary + " --print-public-key --signing-key " + keyFile), first);
  std::ofstream(keyFile, std::ios::trunc) << "abcd\n";
  EXPECT_NE(std::system((binary + " --print-public-key --signing-key " + keyFile + " >/dev/null 2>&1").c_str()), 0);
}

TEST(VersionJson, AnnouncesTheConfiguredVersion) {
  // Without --latest-version the server announces 1.0.16.
  const std::pair<std::vector<std::string>, std::string> cases[] = {{{}, "1.0.16"},
                                                                    {{"--latest-version", "1.0.17"}, "1.0.17"}};
  for (const auto& [args, version] : cases) {
    DevserverProcess server(args);
    auto answer = parse(server.client().Get("/kestrale/launcher/version.json")->body);
    EXPECT_EQ(answer["version"], version);
    EXPECT_TRUE(answer["download_url"].is_string());
    EXPECT_FALSE(answer["release_notes"].get<std::string>().empty());
  }
  DevserverProcess server;
  // The control port's PUT changes the announced version of the running server, with no restart.
  server.control().Put("/latest-version", R"({"version":"2.0.0"})", "application/json");
  EXPECT_EQ(parse(server.client().Get("/kestrale/launcher/version.json")->body)["version"], "2.0.0");
}

TEST(Process, StopsCleanlyOnInterruptAndTermination) {
  for (int signal : {SIGINT, SIGTERM}) {
    DevserverProcess server;
    // A stalled download must not keep the server from ending.
    server.addFault({{"path", "/kestrale/WoW.zip"}, {"stallAfterBytes", 10}, {"stallMs", 600000}});
    httplib::Client client("127.0.0.1", server.port());
    // A 0.3 s read timeout lets the client give up while the server is still holding its stalled
    // answer.
    client.set_read_timeout(0, 300000);
    client.Get("/kestrale/WoW.zip");
    int status = server.stop(signal);
    // The server must exit normally with status 0 for both signals, not die from the signal.
    EXPECT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
  }
}

}  // namespace
}  // namespace kestrale::devserver::testing
