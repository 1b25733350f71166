/*
 * Tests the client download: the plan of steps and their percent ranges, the speed text and
 * progress arithmetic, createFile's permission bits, and full installs against a local HTTP server
 * serving archives packed from staged folders. The DownloadTest fixture points HOME at a temporary
 * folder, and its serve handler answers each request whole or in a broken form chosen by setMode
 * or setStatus, under mu_, which the server and the test thread share. install runs an App with a
 * kept RecordingHost, calls DownloadClient, and waitForEnd collects events up to the first final
 * one; expectProgress and expectFailure check their exact forms.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "app/app.h"
#include "app/download.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/archive_maker.h"
#include "support/no_home_platform.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kestrale {
namespace {

namespace fs = std::filesystem;
using testing::NoHomePlatform;
using testing::packFolder;
using testing::RecordingHost;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestServer;

TEST(DownloadPlan, HdOnlyForExactlyHd) {
  // Only the exact variant "hd" gives two steps, the client over 0–60 percent and the pack over
  // 60–100; any other text, "HD" and "hd " included, gives the client alone over 0–100.
  const auto hd = downloadPlan("http://host", "hd");
  ASSERT_EQ(hd.size(), 2u);
  EXPECT_EQ(hd[0].url, "http://host/kestrale/WoW.zip");
  EXPECT_EQ(hd[0].filename, "WoW.zip");
  EXPECT_EQ(hd[0].label, "WoW Standard");
  EXPECT_EQ(hd[0].pctStart, 0);
  EXPECT_EQ(hd[0].pctEnd, 60);
  EXPECT_EQ(hd[1].url, "http://host/kestrale/WoWTLK-HD.7z");
  EXPECT_EQ(hd[1].filename, "WoWTLK-HD.7z");
  EXPECT_EQ(hd[1].label, "Pack HD");
  EXPECT_EQ(hd[1].pctStart, 60);
  EXPECT_EQ(hd[1].pctEnd, 100);
  for (const char* variant : {"", "HD", "standard", "hd ", "x"}) {
    const auto plan = downloadPlan("http://host", variant);
    ASSERT_EQ(plan.size(), 1u) << variant;
    EXPECT_EQ(plan[0].url, "http://host/kestrale/WoW.zip");
    EXPECT_EQ(plan[0].filename, "WoW.zip");
    EXPECT_EQ(plan[0].label, "WoW Standard");
    EXPECT_EQ(plan[0].pctStart, 0);
    EXPECT_EQ(plan[0].pctEnd, 100);
  }
}

TEST(FormatSpeed, Table) {
  // Speeds are bytes per second. Up to 1048576 they show as whole KB/s, rounded half to even;
  // above that, as MB/s with one decimal. 513 / 1024 ≈ 0.501 gives 1, while 512 / 1024 = 0.5 gives
  // 0.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0 KB/s"},
      {511, "0 KB/s"},
      {512, "0 KB/s"},          // 0.5 → even
      {513, "1 KB/s"},
      {1536, "2 KB/s"},         // 1.5 → even
      {2560, "2 KB/s"},         // 2.5 → even
      {3584, "4 KB/s"},         // 3.5 → even
      {1048064, "1024 KB/s"},   // 1023.5 → even
      {1048576, "1024 KB/s"},   // exactly one megabyte per second stays in KB/s
      {1048577, "1.0 MB/s"},
      {1310720, "1.2 MB/s"},    // 1.25 → even
      {1835008, "1.8 MB/s"},    // 1.75 → even
      {2936012.8, "2.8 MB/s"},
      {104857600, "100.0 MB/s"},
  };
  for (const auto& [speed, text] : cases) EXPECT_EQ(formatSpeed(speed), text) << speed;
}

TEST(ProgressNumbers, PercentIsOneFusedMultiplyAdd) {
  const dlStep pack{"", "", "Pack HD", 60, 100};
  // 71/1000 of the HD pack: rounding the product first would give 62.840000000000003.
  volatile double fraction = 71.0 / 1000.0, span = 40.0;
  volatile double product = span * fraction;
  const double twoRoundings = product + 60.0;
  const double percent = stepPercent(pack, 71, 1000);
  EXPECT_EQ(percent, std::fma(40.0, 71.0 / 1000.0, 60.0));
  EXPECT_NE(percent, twoRoundings);

  const dlStep client{"", "", "WoW Standard", 0, 60};
  EXPECT_EQ(stepPercent(client, 0, 1000), 0);
  EXPECT_EQ(stepPercent(client, 1000, 1000), 60);
  EXPECT_EQ(stepPercent(pack, 1000, 1000), 100);
  // No announced length: the step's start, until its unpacking event.
  EXPECT_EQ(stepPercent(pack, 123456, std::nullopt), 60);
}

TEST(ProgressNumbers, SpeedIsTheAverageSinceTheStart) {
  // Bytes per nanosecond scaled to a second: 3,000,000 bytes in 1.5 s is 2,000,000 B/s, and no
  // elapsed time gives no speed at all.
  EXPECT_EQ(averageSpeed(1048576, 1'000'000'000), 1048576.0);
  EXPECT_EQ(averageSpeed(3'000'000, 1'500'000'000), 2'000'000.0);
  EXPECT_EQ(averageSpeed(1000, 250'000), 4'000'000.0);
  EXPECT_EQ(averageSpeed(1000, 0), std::nullopt);  // no time has passed: no speed shown
}

TEST(CreateFile, PermissionBitsGoThroughTheProcessMask) {
  TempDir tmp;
  LinuxPlatform platform;
  // With umask 0 the bits 0666 stay as given; with umask 022 both 0644 and 0666 become 0644. The
  // old mask is restored before any assertion can return.
  const mode_t old = umask(0);
  auto open = platform.createFile(tmp / "archive", 0666);
  umask(022);
  auto masked = platform.createFile(tmp / "marker", 0644);
  auto masked2 = platform.createFile(tmp / "archive2", 0666);
  umask(old);
  ASSERT_TRUE(open.ok() && masked.ok() && masked2.ok());
  struct stat st {};
  ASSERT_EQ(stat((tmp / "archive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(stat((tmp / "marker").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat((tmp / "archive2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// ---------------------------------------------------------------------------------

// A worker may still be returning from its last emit() when the test has seen that
// event, so the recording hosts are never destroyed (they stay reachable: no leak).
RecordingHost& keptHost() {
  static std::mutex mu;
  // Allocated with new and never freed, so the hosts outlive every test and static destruction;
  // the mutex lets threads call keptHost at once.
  static auto* hosts = new std::vector<std::unique_ptr<RecordingHost>>();
  std::lock_guard<std::mutex> lock(mu);
  hosts->push_back(std::make_unique<RecordingHost>());
  return *hosts->back();
}

std::string randomBytes(size_t n, unsigned seed) {
  // Seeded, so a seed always gives the same bytes; random bytes hardly compress, so the packed
  // archive stays about as large as the data.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An event is final when done is true or its error is non-empty.
bool isFinal(const json& p) { return p["done"].get<bool>() || !p["error"].get<std::string>().empty(); }

// The payloads of one download, up to and including its final event.
std::vector<json> waitForEnd(RecordingHost& host) {
  for (;;) {
    auto events = host.events();
    for (size_t i = 0; i < events.size(); ++i) {
      if (isFinal(events[i].payload)) {
        std::vector<json> out;
        for (size_t k = 0; k <= i; ++k) out.push_back(events[k].payload);
        return out;
      }
    }
    // Waits for one more event than seen, up to 60 s, then rescans them all; with none, a failure
    // is recorded and the result is empty.
    if (!host.waitForEvents(events.size() + 1, std::chrono::seconds(60))) {
      ADD_FAILURE() << "no final event";
      return {};
    }
  }
}

// Served bodies: the whole file, or a broken form of it.
enum class Serve { Whole, NoLength, Cut, StallAfterFirstPiece, Gated };

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lets another file-system identity (AsAnotherUser) pass through the home folder to the
    // folders below it.
    fs::permissions(home_.path(), fs::perms(0755));
    // A client inside one folder, with enough data for several reads, and an HD pack.
    stage_.write("client/WoW-3.3.5a/Wow.exe", "MZ client");
    // 3 << 20 is 3 MiB and 1 << 20 is 1 MiB, each far above the 64 KiB pieces the server sends.
    stage_.write("client/WoW-3.3.5a/Data/common.MPQ", randomBytes(3 << 20, 1));
    stage_.write("client/WoW-3.3.5a/Data/frFR/realmlist.wtf", "set realmlist logon\n");
    stage_.write("hd/Data/lichking.MPQ", randomBytes(1 << 20, 2));
    stage_.write("hd/Interface/HD/frame.blp", "blp");
    ASSERT_TRUE(packFolder(stage_ / "client", stage_ / "WoW.zip"));
    ASSERT_TRUE(packFolder(stage_ / "hd", stage_ / "WoWTLK-HD.7z"));
    // The server answers from these copies, keyed by request path.
    files_["/kestrale/WoW.zip"] = readFile(stage_ / "WoW.zip");
    files_["/kestrale/WoWTLK-HD.7z"] = readFile(stage_ / "WoWTLK-HD.7z");

    server_.server().Get(R"(/kestrale/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      serve(req, res);
    });
    server_.start();
  }

  void TearDown() override {
    openGate();
    server_.stop();
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    // A status set for a path wins over its mode; both are read under mu_, and every request,
    // refused or not, is counted.
    Serve how = Serve::Whole;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++requests_;
      if (auto it = statusFor_.find(req.path); it != statusFor_.end()) {
        res.status = it->second;
        res.set_content("<html>introuvable</html>", "text/html");
        return;
      }
      if (auto it = modeFor_.find(req.path); it != modeFor_.end()) how = it->second;
    }
    auto found = files_.find(req.path);
    if (found == files_.end()) {
      res.status = 404;
      return;
    }
    const std::string* body = &found->second;
    if (body->empty()) {  // a provider of length 0 would mean "length unknown" to httplib
      res.set_content("", "application/octet-stream");
      return;
    }
    auto send = [this, body, how](size_t offset, httplib::DataSink& sink) {
      // For StallAfterFirstPiece and Gated, each piece after the first waits up to 30 s for
      // openGate(); a stalled body then ends, while a gated one goes on.
      if ((how == Serve::StallAfterFirstPiece || how == Serve::Gated) && offset > 0) {
        std::unique_lock<std::mutex> lock(mu_);
        gateCv_.wait_for(lock, std::chrono::seconds(30), [this] { return gateOpen_; });
        if (how == Serve::StallAfterFirstPiece) return false;
      }
      // The cut comes at the first 64 KiB boundary at or past half the body.
      if (how == Serve::Cut && offset >= body->size() / 2) return false;  // drops the connection
      // At most 64 KiB per call; at the end n is 0 and the sink is closed.
      const size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
      if (n == 0) {
        sink.done();
        return true;
      }
      return sink.write(body->data() + offset, n);
    };
    if (how == Serve::NoLength) {
      // A chunked response has no Content-Length; an offset past the end closes the stream before
      // send is asked.
      res.set_chunked_content_provider("application/octet-stream", [send, body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        return send(offset, sink);
      });
    } else {
      // With a known length the response carries Content-Length, which the download needs to
      // compute its percents.
      res.set_content_provider(body->size(), "application/octet-stream",
                               [send](size_t offset, size_t, httplib::DataSink& sink) { return send(offset, sink); });
    }
  }

  // Setting the flag under mu_ and notifying afterwards releases every waiting send, including any
  // still held when TearDown stops the server.
  void openGate() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      gateOpen_ = true;
    }
    gateCv_.notify_all();
  }
  void setMode(const std::string& path, Serve how) {
    std::lock_guard<std::mutex> lock(mu_);
    modeFor_[path] = how;
  }
  void setStatus(const std::string& path, int status) {
    std::lock_guard<std::mutex> lock(mu_);
    statusFor_[path] = status;
  }
  int requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

  // The built-in settings pointed at the test server, with the stall limit that decides how long a
  // silent download may last; 1 s unless given.
  Settings settings(std::chrono::milliseconds stall = std::chrono::milliseconds(1000)) {
    Settings s = Settings::builtIn();
    s.storageBaseUrl = server_.url();
    s.downloadStallLimit = stall;
    return s;
  }

  std::string installDir() const { return home_.path() + "/Kestrale/WoW"; }

  // The App lives only for this call, but the host is kept, since a worker may still be emitting
  // when waitForEnd returns.
  std::vector<json> install(const std::string& variant, Settings s) {
    App app(platform_, http_, std::move(s));
    RecordingHost& host = keptHost();
    app.startup(&host);
    app.DownloadClient(variant);
    return waitForEnd(host);
  }

  // A download refused before any worker starts: all its events are sent before
  // DownloadClient returns.
  std::vector<RecordingHost::Event> refusedAtOnce(Platform& platform, const std::string& variant = "standard") {
    App app(platform, http_, settings());
    RecordingHost& host = keptHost();
    app.startup(&host);
    app.DownloadClient(variant);
    return host.events();
  }

  static void expectFailure(const json& event, const std::string& error) {
    // A failure event is exactly percent 0, not done, the given error, and every other field
    // empty.
    EXPECT_EQ(event, toJson(DownloadProgress{0, "", false, error, "", ""}));
  }

  TempDir home_;
  TempDir stage_;
  // Declared after home_, so the path exists when HOME is set, and before platform_ and every App
  // that reads it.
  ScopedEnv env_{"HOME", home_.path().c_str()};
  LinuxPlatform platform_;
  CurlHttpClient http_;
  TestServer server_;
  std::map<std::string, std::string> files_;  // fixed once the server runs

  std::mutex mu_;
  std::condition_variable gateCv_;
  bool gateOpen_ = false;                      // guarded by mu_
  std::map<std::string, Serve> modeFor_;       // guarded by mu_
  std::map<std::string, int> statusFor_;       // guarded by mu_
  int requests_ = 0;                           // guarded by mu_
};

// Checks the progress events of one step and returns how many there were.
size_t expectProgress(const std::vector<json>& events, size_t from, const std::string& label, double start,
                      double end) {
  // One speed as formatSpeed writes it: whole KB/s, or MB/s with one decimal.
  static const std::regex speed(R"(^(\d+ KB/s|\d+\.\d MB/s)$)");
  size_t i = from;
  double last = start;
  // A step's progress events are those whose phase is "Téléchargement " followed by its label; the
  // first other event ends the step.
  for (; i < events.size() && events[i]["phase"] == "Téléchargement " + label; ++i) {
    const double percent = events[i]["percent"].get<double>();
    EXPECT_GT(percent, last) << "each progress event follows a read that delivered data";
    EXPECT_LE(percent, end);
    last = percent;
    EXPECT_TRUE(std::regex_match(events[i]["speed"].get<std::string>(), speed)) << events[i];
    EXPECT_FALSE(events[i]["done"].get<bool>());
    EXPECT_EQ(events[i]["error"], "");
    EXPECT_EQ(events[i]["exePath"], "");
  }
  EXPECT_GT(i - from, 1u) << "several reads for a body of megabytes";
  EXPECT_EQ(last, end) << "the whole announced length arrived";
  return i - from;
}

TEST_F(DownloadTest, StandardInstall) {
  auto events = install("standard", settings());
  // The standard install: its progress events, one unpacking event at 100, then the final event
  // with the executable's path.
  size_t n = expectProgress(events, 0, "WoW Standard", 0, 100);
  ASSERT_EQ(events.size(), n + 2);
  EXPECT_EQ(events[n], toJson(DownloadProgress{100, "", false, "", "Extraction WoW Standard...", ""}));
  EXPECT_EQ(events[n + 1],
            toJson(DownloadProgress{100, "", true, "", "Installation terminée !", installDir() + "/Wow.exe"}));

  EXPECT_EQ(readFile(installDir() + "/Wow.exe"), "MZ client");
  EXPECT_TRUE(fs::exists(installDir() + "/Data/frFR/realmlist.wtf"));
  // The archive's single top folder is flattened, so its files land directly in the install
  // folder.
  EXPECT_FALSE(fs::exists(installDir() + "/WoW-3.3.5a"));
  EXPECT_FALSE(fs::exists(installDir() + "/WoW.zip")) << "the archive is deleted after unpacking";
  EXPECT_FALSE(fs::exists(installDir() + "/.kestrale-hd"));
  struct stat st {};
  ASSERT_EQ(stat(installDir().c_str(), &st), 0);
  // The lambda reads the current umask without changing it (set to 0, then restored), so 0755 is
  // compared after the process mask.
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST_F(DownloadTest, HdInstall) {
  auto events = install("hd", settings());
  // HD: client progress to 60, its unpacking, pack progress to 100, its unpacking, then the final
  // event; n1 + n2 + 3 events in all.
  size_t n1 = expectProgress(events, 0, "WoW Standard", 0, 60);
  EXPECT_EQ(events[n1], toJson(DownloadProgress{60, "", false, "", "Extraction WoW Standard...", ""}));
  size_t n2 = expectProgress(events, n1 + 1, "Pack HD", 60, 100);
  ASSERT_EQ(events.size(), n1 + n2 + 3);
  EXPECT_EQ(events[n1 + n2 + 1], toJson(DownloadProgress{100, "", false, "", "Extraction Pack HD...", ""}));
  EXPECT_EQ(events.back(),
            toJson(DownloadProgress{100, "", true, "", "Installation terminée !", installDir() + "/Wow.exe"}));

  // After a pack install .kestrale-hd holds "hd", and a new App's GetInstallInfo below reports
  // both parts from the files on disk.
  EXPECT_EQ(readFile(installDir() + "/.kestrale-hd"), "hd");
  struct stat st {};
  ASSERT_EQ(stat((installDir() + "/.kestrale-hd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~[] { mode_t m = umask(0); umask(m); return m; }());
  EXPECT_TRUE(fs::exists(installDir() + "/Data/lichking.MPQ"));
  EXPECT_FALSE(fs::exists(installDir() + "/WoW.zip"));
  EXPECT_FALSE(fs::exists(installDir() + "/WoWTLK-HD.7z"));

  App app(platform_, http_, settings());
  InstallInfo info = app.GetInstallInfo();
  EXPECT_TRUE(info.StandardInstalled);
  EXPECT_TRUE(info.HDInstalled);
}

TEST_F(DownloadTest, ResponseWithoutLengthStaysAtTheStepStart) {
  // With no length, every progress event of the pack stays at 60, its step's start, yet the
  // install still ends done.
  setMode("/kestrale/WoWTLK-HD.7z", Serve::NoLength);
  auto events = install("hd", settings());
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back()["done"].get<bool>()) << events.back();
  size_t hdProgress = 0;
  for (const auto& e : events) {
    if (e["phase"] == "Téléchargement Pack HD") {
      ++hdProgress;
      EXPECT_EQ(e["percent"].get<double>(), 60.0);
    }
  }
  EXPECT_GT(hdProgress, 0u);
}

TEST_F(DownloadTest, FailuresOfTheServerAndTheConnection) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string variant;
    std::function<void(const std::string&)> checkError;
    bool progressBefore;
  };
  // exactly compares the whole error text; contains looks only for a part, for texts that come
  // from curl.
  auto exactly = [](std::string text) { return [text](const std::string& e) { EXPECT_EQ(e, text); }; };
  auto contains = [](std::string part) {
    return [part](const std::string& e) { EXPECT_NE(e.find(part), std::string::npos) << e; };
  };
  // progressBefore says whether a download progress event comes before the failure: none for the
  // client's 404, some for the HD 503, which follows the client's step.
  const std::vector<Case> cases = {
      {"404 of the client", [&] { setStatus("/kestrale/WoW.zip", 404); }, "standard", exactly("Erreur HTTP 404"), false},
      {"503 of the HD pack", [&] { setStatus("/kestrale/WoWTLK-HD.7z", 503); }, "hd", exactly("Erreur HTTP 503"), true},
      {"connection cut halfway", [&] { setMode("/kestrale/WoW.zip", Serve::Cut); }, "standard",
       contains("transfer closed with"), true},
      {"stall", [&] { setMode("/kestrale/WoW.zip", Serve::StallAfterFirstPiece); }, "standard",
       contains("Operation too slow"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each case starts with a server that serves everything whole and with no install folder.
      std::lock_guard<std::mutex> lock(mu_);
      modeFor_.clear();
      statusFor_.clear();
    }
    fs::remove_all(home_.path() + "/Kestrale");
    c.arrange();
    auto events = install(c.variant, settings());
    ASSERT_FALSE(events.empty());
    // The last event must have the failure form, whatever its text.
    expectFailure(events.back(), events.back()["error"].get<std::string>());
    c.checkError(events.back()["error"].get<std::string>());
    bool sawProgress = false;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["error"], "");
      sawProgress = sawProgress || events[i]["phase"].get<std::string>().rfind("Téléchargement", 0) == 0;
    }
    EXPECT_EQ(sawProgress, c.progressBefore);
  }
}

TEST_F(DownloadTest, CutConnectionLeavesThePartialArchiveAndNoUnpacking) {
  setMode("/kestrale/WoW.zip", Serve::Cut);
  auto events = install("standard", settings());
  for (const auto& e : events) EXPECT_EQ(e["phase"].get<std::string>().find("Extraction"), std::string::npos);
  // The partial archive stays in place, non-empty and smaller than the served one.
  const auto size = fs::file_size(installDir() + "/WoW.zip");
  EXPECT_GT(size, 0u);
  EXPECT_LT(size, files_["/kestrale/WoW.zip"].size());
}

TEST_F(DownloadTest, NoAnswerFromTheHost) {
  Settings s = settings();
  // The server is stopped before the install, so the connection is refused; the single event's
  // error contains "onnect", whether it begins with "C" or "c".
  server_.stop();  // nothing listens on that port any more
  auto events = install("standard", s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0]["error"].get<std::string>().find("onnect"), std::string::npos) << events[0];
  expectFailure(events[0], events[0]["error"].get<std::string>());
}

TEST_F(DownloadTest, EmptyBodyGoesStraightToUnpacking) {
  // An empty body is served without a provider, so no progress event comes; unpacking the empty
  // file then fails with exit status 2.
  files_["/kestrale/WoW.zip"].clear();
  auto events = install("standard", settings());
  ASSERT_EQ(events.size(), 2u) << json(events);
  EXPECT_EQ(events[0], toJson(DownloadProgress{100, "", false, "", "Extraction WoW Standard...", ""}));
  expectFailure(events[1], "Extraction échouée: exit status 2");
  EXPECT_TRUE(fs::exists(installDir() + "/WoW.zip")) << "a failed unpacking keeps its archive";
}

TEST_F(DownloadTest, HdPackThatCannotBeUnpackedKeepsTheStandardFiles) {
  // A pack that is no archive fails at its own unpacking, after the client is in place: the client
  // files stay, the pack's file is kept and no HD marker is written.
  files_["/kestrale/WoWTLK-HD.7z"] = "this is no 7z archive";
  auto events = install("hd", settings());
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2]["phase"], "Extraction Pack HD...");
  expectFailure(events.back(), "Extraction échouée: exit status 2");
  EXPECT_TRUE(fs::exists(installDir() + "/Wow.exe"));
  EXPECT_TRUE(fs::exists(installDir() + "/WoWTLK-HD.7z"));
  EXPECT_FALSE(fs::exists(installDir() + "/.kestrale-hd"));
}

TEST_F(DownloadTest, FolderThatCannotBeCreatedGivesOneEventAndNoRequest) {
  // HOME names a regular file, so creating the install folder fails with "Not a directory" before
  // any request is made.
  const std::string notAFolder = home_.write("file-home", "x");
  ScopedEnv home("HOME", notAFolder.c_str());
  auto events = refusedAtOnce(platform_, "hd");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "download:progress");
  expectFailure(events[0].payload, "Impossible de créer le dossier : Not a directory");
  EXPECT_EQ(requests(), 0);
}

TEST_F(DownloadTest, ArchiveFileThatCannotBeCreatedOrWritten) {
  // A folder at the archive's path makes creating the archive fail with "Is a directory".
  home_.mkdir("Kestrale/WoW/WoW.zip");  // a folder stands where the archive goes
  auto events = install("standard", settings());
  ASSERT_EQ(events.size(), 1u);
  expectFailure(events[0], "Is a directory");

  fs::remove(installDir() + "/WoW.zip");
  // /dev/full opens but fails every write with ENOSPC; the write fails before any progress event,
  // so there is one event in all.
  fs::create_symlink("/dev/full", installDir() + "/WoW.zip");  // every write fails
  events = install("standard", settings());
  ASSERT_EQ(events.size(), 1u) << "the failing write comes before its progress event";
  expectFailure(events[0], "No space left on device");
}

// Root ignores permission bits; a thread whose file-system identity is another user's
// does not, and the download's first steps run on the calling thread.
class AsAnotherUser {
 public:
  // Only as root: setfsuid gives this thread the file-system uid 65534, so permission bits apply;
  // for any other user the folder's 0555 refuses writes anyway.
  AsAnotherUser() {
    if (geteuid() == 0) setfsuid(65534);
  }
  ~AsAnotherUser() {
    if (geteuid() == 0) setfsuid(0);
  }
};

TEST_F(DownloadTest, ReadOnlyInstallFolder) {
  const std::string dir = home_.mkdir("Kestrale/WoW");
  fs::permissions(home_.path() + "/Kestrale", fs::perms(0755));
  fs::permissions(dir, fs::perms(0555));
  std::vector<json> events;
  {
    // Scoped around the download, so the identity is restored before the assertions and the folder
    // check.
    AsAnotherUser other;
    App app(platform_, http_, settings());
    RecordingHost& host = keptHost();
    app.startup(&host);
    app.DownloadClient("standard");
    events = waitForEnd(host);
  }
  ASSERT_EQ(events.size(), 1u);
  expectFailure(events[0], "Permission denied");
  // Nothing, not even the lock file, is created in the read-only folder.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(DownloadTest, FallbackFolderMustBeOurs) {
  TempDir tmp;
  const std::string real = tmp.mkdir("real");
  // The fallback is a link to a real folder, which must be refused with nothing written through
  // it.
  fs::create_directory_symlink(real, tmp / "fallback");
  NoHomePlatform noHome(tmp / "fallback");
  auto events = refusedAtOnce(noHome);
  ASSERT_EQ(events.size(), 1u);
  expectFailure(events[0].payload, "Impossible de créer le dossier : " + (tmp / "fallback") + " est un lien");
  EXPECT_TRUE(fs::is_empty(real));

  // A fresh fallback folder is made private and the install goes there.
  NoHomePlatform fresh(tmp / "mine");
  App app2(fresh, http_, settings());
  RecordingHost& host2 = keptHost();
  app2.startup(&host2);
  app2.DownloadClient("standard");
  auto done = waitForEnd(host2);
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back()["exePath"], tmp / "mine/Kestrale/WoW/Wow.exe");
  // A fallback that did not exist is created with owner-only bits, 0700.
  EXPECT_EQ(fs::status(tmp / "mine").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DownloadTest, SecondDownloadInThisProcessIsRefusedAndTouchesNothing) {
  // Gated holds the first download inside its body; the 30 s stall limit keeps it from failing
  // while it is held.
  setMode("/kestrale/WoW.zip", Serve::Gated);
  App app(platform_, http_, settings(std::chrono::milliseconds(30000)));
  RecordingHost& host = keptHost();
  app.startup(&host);
  app.DownloadClient("standard");
  // The first event means the first download has begun writing its archive.
  ASSERT_TRUE(host.waitForEvents(1, std::chrono::seconds(30)));  // the first is writing its archive
  const auto sizeBefore = fs::file_size(installDir() + "/WoW.zip");
  const size_t before = host.events().size();

  // The second call is refused at once, with one event, leaving the archive's size and the request
  // count unchanged.
  app.DownloadClient("hd");
  auto events = host.events();
  ASSERT_EQ(events.size(), before + 1) << "exactly one event, at once";
  expectFailure(events.back().payload, "Un téléchargement est déjà en cours");
  EXPECT_EQ(fs::file_size(installDir() + "/WoW.zip"), sizeBefore);
  EXPECT_EQ(requests(), 1);

  openGate();
  auto all = host.events();
  // After the gate opens, waits until the first download reports done.
  while (!all.back().payload["done"].get<bool>() && host.waitForEvents(all.size() + 1, std::chrono::seconds(60))) {
    all = host.events();
  }
  EXPECT_TRUE(all.back().payload["done"].get<bool>());
  EXPECT_EQ(readFile(installDir() + "/Wow.exe"), "MZ client");

  // The lock went with the worker: the next download runs.
  auto again = install("standard", settings());
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(again.back()["done"].get<bool>());
}

TEST_F(DownloadTest, DownloadOfAnotherLauncherIsRespected) {
  const std::string dir = home_.mkdir("Kestrale/WoW");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  // The forked child acts as another launcher: it takes an flock on the download's lock file,
  // reports through ready, and holds the lock until release receives a byte.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // another launcher: holds the lock until told to let go
    int fd = open((dir + "/.kestrale-download.lock").c_str(), O_RDWR | O_CREAT, 0644);
    char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  // Refused before any request; the lock file stays the only entry in the install folder.
  auto events = refusedAtOnce(platform_);
  ASSERT_EQ(events.size(), 1u);
  expectFailure(events[0].payload, "Un téléchargement est déjà en cours");
  EXPECT_EQ(requests(), 0);
  EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), ".kestrale-download.lock");

  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  // Once the child has exited its lock is gone, and a new download runs to its end.
  auto later = install("standard", settings());
  ASSERT_FALSE(later.empty());
  EXPECT_TRUE(later.back()["done"].get<bool>());
}

}  // namespace
}  // namespace kestrale
