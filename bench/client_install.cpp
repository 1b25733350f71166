// The client download and unpacking against their plain counterparts, on loopback:
//  - the download worker's throughput against `curl -o` of the same archive (goal >= 0.9);
//  - the worker's unpacking against a bare `7z x` of the same archive (goal <= 1.05 x);
//  - the answer time of an operation called while the download runs.
// Usage: bench_client_install [--size-mb N (512)] [--runs N (3)] [--dir DIR (the temporary folder)]
// On a virtual machine, run it through bench/steady-memory (why: see that script).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "app/app.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/recording_host.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kestrale::App;
using kestrale::CurlHttpClient;
using kestrale::LinuxPlatform;
using kestrale::Settings;
using kestrale::testing::RecordingHost;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

double timed(const std::string& command) {
  auto start = Clock::now();
  if (!run(command)) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return seconds(Clock::now() - start);
}

// A client like the real one: the game folder inside one folder, mostly one big file of
// incompressible data, stored.
std::string makeArchive(const fs::path& dir, size_t megabytes) {
  const fs::path stage = dir / "stage";
  fs::create_directories(stage / "WoW-3.3.5a/Data");
  std::ofstream(stage / "WoW-3.3.5a/Wow.exe") << "MZ bench client";
  run("head -c " + std::to_string(megabytes) + "M /dev/urandom > '" + (stage / "WoW-3.3.5a/Data/data.MPQ").string() + "'");
  const fs::path archive = dir / "WoW.zip";
  run("cd '" + stage.string() + "' && 7z a -tzip -mx0 -bd -y '" + archive.string() + "' . >/dev/null");
  fs::remove_all(stage);
  return archive.string();
}

// Each side writes into memory the machine holds (bench/warm-memory says why).
void warmMemory(size_t archiveBytes) {
  if (!run("'" KESTRALE_BENCH_DIR "/warm-memory' " + std::to_string(archiveBytes))) {
    std::fprintf(stderr, "failed: bench/warm-memory\n");
    std::exit(1);
  }
}

struct Stats {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  void print(const char* name, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-34s min %8.3f  median %8.3f  max %8.3f %s\n", name, values.front(), values[values.size() / 2],
                values.back(), unit);
  }
};

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = 512;
  int runs = 3;
  fs::path parent = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--size-mb") megabytes = std::stoul(argv[i + 1]);
    if (a == "--runs") runs = std::stoi(argv[i + 1]);
    if (a == "--dir") parent = argv[i + 1];
  }
  // A folder of its own inside DIR: everything in it is deleted at the end.
  std::string pattern = (parent / "kestrale-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path dir = pattern;
  std::printf("making a %zu MB client archive in %s\n", megabytes, dir.c_str());
  const std::string archive = makeArchive(dir, megabytes);
  const auto archiveBytes = fs::file_size(archive);

  // The download host: the archive streamed from disk.
  httplib::Server server;
  server.Get("/kestrale/WoW.zip", [&](const httplib::Request&, httplib::Response& res) {
    auto fd = std::make_shared<int>(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    res.set_content_provider(
        archiveBytes, "application/zip",
        [fd](size_t offset, size_t length, httplib::DataSink& sink) {
          std::vector<char> buf(std::min<size_t>(length, 1 << 20));
          ssize_t n = pread(*fd, buf.data(), buf.size(), static_cast<off_t>(offset));
          return n > 0 && sink.write(buf.data(), static_cast<size_t>(n));
        },
        [fd](bool) { close(*fd); });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  LinuxPlatform platform;
  CurlHttpClient http;
  Stats curlRate, workerRate, downloadRatio, bare7z, workerUnpack, unpackRatio, callMs, events;
  for (int r = 0; r < runs; ++r) {
    // The plain tools and the worker take turns at going first, so that what one
    // leaves to the disk's write-back does not always slow the same one.
    double curlSeconds = 0, bareSeconds = 0, rmSeconds = 0;
    auto plainTools = [&] {
      warmMemory(archiveBytes);
      run("sync");
      const fs::path curlOut = dir / "curl.zip";
      curlSeconds = timed("curl -s -f -o '" + curlOut.string() + "' " + url + "/kestrale/WoW.zip");
      // The worker deletes its archive before it reports the end of the step, so the
      // bare form does too.
      const fs::path bareDir = dir / "bare";
      fs::create_directories(bareDir);
      bareSeconds = timed("7z x '" + curlOut.string() + "' '-o" + bareDir.string() + "' -y >/dev/null");
      const auto rmStart = Clock::now();
      fs::remove(curlOut);
      rmSeconds = seconds(Clock::now() - rmStart);
      fs::remove_all(bareDir);
      run("sync");
    };

    double downloadSeconds = 0, unpackSeconds = 0, slowestCall = 0;
    size_t eventCount = 0;
    auto worker = [&] {
      run("sync");
      const fs::path home = dir / "home";
      fs::remove_all(home);
      fs::create_directories(home);
      setenv("HOME", home.c_str(), 1);
      Settings settings = Settings::builtIn();
      settings.storageBaseUrl = url;
      RecordingHost host;  // outlives App and the worker's last event
      App app(platform, http, settings);
      app.startup(&host);
      warmMemory(archiveBytes);

      const auto start = Clock::now();
      app.DownloadClient("standard");
      // Calls served while the worker streams (one every 20 ms): the slowest answer.
      // The events are looked at only then, so that the bench takes little CPU.
      for (;;) {
        auto before = Clock::now();
        app.GetInstallInfo();
        slowestCall = std::max(slowestCall, seconds(Clock::now() - before) * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto all = host.events();
        if (!all.empty() && (all.back().payload["done"].get<bool>() ||
                             !all.back().payload["error"].get<std::string>().empty())) {
          break;
        }
      }
      auto all = host.events();
      if (!all.back().payload["done"].get<bool>()) {
        std::fprintf(stderr, "download failed: %s\n", all.back().payload.dump().c_str());
        std::exit(1);
      }
      Clock::time_point unpacking{};
      for (const auto& e : all) {
        if (e.payload["phase"].get<std::string>().rfind("Extraction", 0) == 0) unpacking = e.at;
      }
      downloadSeconds = seconds(unpacking - start);
      unpackSeconds = seconds(all.back().at - unpacking);
      eventCount = all.size();
      fs::remove_all(home);
      run("sync");
    };
    if (r % 2 == 0) {
      plainTools();
      worker();
    } else {
      worker();
      plainTools();
    }

    const double mb = static_cast<double>(archiveBytes) / 1048576;
    curlRate.add(mb / curlSeconds);
    workerRate.add(mb / downloadSeconds);
    downloadRatio.add(curlSeconds / downloadSeconds);
    bare7z.add(bareSeconds + rmSeconds);
    workerUnpack.add(unpackSeconds);
    unpackRatio.add(unpackSeconds / (bareSeconds + rmSeconds));
    callMs.add(slowestCall);
    events.add(static_cast<double>(eventCount));
    std::printf("run %d: curl %.0f MB/s, worker %.0f MB/s; 7z x %.2f s + rm %.2f s, worker unpack %.2f s; "
                "slowest call %.2f ms\n",
                r + 1, mb / curlSeconds, mb / downloadSeconds, bareSeconds, rmSeconds, unpackSeconds, slowestCall);
  }
  std::printf("\narchive: %.0f MB, %d runs\n", static_cast<double>(archiveBytes) / 1048576, runs);
  curlRate.print("curl -o throughput", "MB/s");
  workerRate.print("download worker throughput", "MB/s");
  downloadRatio.print("download ratio worker/curl (>= 0.9)", "");
  bare7z.print("bare 7z x + deleting the archive", "s");
  workerUnpack.print("worker unpacking", "s");
  unpackRatio.print("unpack ratio worker/7z (<= 1.05)", "x");
  callMs.print("slowest GetInstallInfo during download", "ms");
  events.print("events per install", "");

  server.stop();
  serving.join();
  fs::remove_all(dir);
  return 0;
}
