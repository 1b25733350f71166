/*
 * Runs a client download on a detached thread. DownloadClient prepares the install folder, takes a
 * file lock so one download runs at a time, and hands a self-contained DownloadJob the steps from
 * downloadPlan. The job streams each step's archive to disk, emitting "download:progress" events
 * with percent and speed, unpacks the archive and deletes it; after the last step it writes the HD
 * marker if asked and sends a done event. Every ending of the job goes through finish, which frees
 * the lock before the last event.
 */
#include "app/download.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/extract.h"
#include "app/install_info.h"

namespace kestrale {

namespace {

constexpr const char* kProgressEvent = "download:progress";

// Everything the worker needs; it never touches App itself, so it holds no lock of it.
struct DownloadJob {
  // References into App's platform and client: the worker uses them after DownloadClient returns,
  // so they must outlive it.
  Platform& platform;
  HttpClient& http;
  // May be null; events are then dropped.
  HostContext* ctx;
  std::vector<dlStep> plan;
  std::string installDir;
  bool hd = false;
  HttpLimits limits;
  // Held for the whole job; finish releases it.
  std::unique_ptr<FileLock> lock;

  void emit(const DownloadProgress& p) const {
    if (ctx) ctx->emit(kProgressEvent, toJson(p));
  }
  // The last event: the lock goes first, so that a new download may start at once.
  void finish(const DownloadProgress& p) {
    // Freed before the event, so a page reacting to the last event can call DownloadClient again
    // without "Un téléchargement est déjà en cours".
    lock.reset();
    emit(p);
  }
  void fail(std::string error) {
    DownloadProgress p;
    p.Error = std::move(error);
    finish(p);
  }

  void run();
  bool runStep(const dlStep& step, std::vector<char>& buffer);
};

bool DownloadJob::runStep(const dlStep& step, std::vector<char>& buffer) {
  const std::string archive = platform.joinPath(installDir, step.filename);
  HttpRequest request;
  request.url = step.url;
  request.limits = limits;
  auto sent = http.send(request);
  // The comma operator sends the failure event, then returns false.
  if (!sent.ok()) return fail(sent.error()), false;
  std::unique_ptr<HttpResponse> response = std::move(sent.value());
  if (const int status = response->status(); status != 200) {
    response.reset();
    return fail("Erreur HTTP " + std::to_string(status)), false;
  }
  // nullopt when the length is unknown; stepPercent then stays at the step's start.
  const std::optional<int64_t> total = response->contentLength();

  auto created = platform.createFile(archive, 0666);
  if (!created.ok()) {
    response.reset();
    return fail(created.error()), false;
  }
  std::unique_ptr<WritableFile> file = std::move(created.value());
  // Closes the file and the response before the failure event, the last one.
  auto failStep = [&](std::string error) {
    file.reset();
    response.reset();
    fail(std::move(error));
    return false;
  };

  const auto start = std::chrono::steady_clock::now();
  int64_t downloaded = 0;
  for (;;) {
    HttpResponse::Chunk chunk = response->read(buffer.data(), buffer.size());
    // One event per non-empty chunk, so the event count grows with the archive size over the
    // buffer size.
    if (chunk.size > 0) {
      if (Status w = file->write(buffer.data(), chunk.size); !w.ok()) return failStep(w.error());
      downloaded += static_cast<int64_t>(chunk.size);
      const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start).count();
      DownloadProgress p;
      p.Percent = stepPercent(step, downloaded, total);
      if (auto speed = averageSpeed(downloaded, ns)) p.Speed = formatSpeed(*speed);
      p.Phase = "Téléchargement " + step.label;
      emit(p);
    }
    // end is tested before error, so a chunk marking the end closes the loop even when it also
    // carries error text.
    if (chunk.end) break;
    if (!chunk.error.empty()) return failStep(chunk.error);
  }
  // A close that fails may have lost written data: unpacking it would mislead.
  if (Status c = file->close(); !c.ok()) return failStep(c.error());
  file.reset();
  response.reset();

  DownloadProgress unpacking;
  // Unpacking shows the step's end percentage, e.g. 60 during the first step of the HD plan.
  unpacking.Percent = step.pctEnd;
  unpacking.Phase = "Extraction " + step.label + "...";
  emit(unpacking);
  // On failure the archive stays on disk; only a successful unpack removes it.
  if (Status x = extractArchive(platform, archive, installDir); !x.ok()) {
    return fail("Extraction échouée: " + x.error()), false;
  }
  std::error_code ignored;
  // A removal error is ignored: the step has already succeeded.
  std::filesystem::remove(archive, ignored);
  return true;
}

void DownloadJob::run() {
  // One buffer serves every step.
  std::vector<char> buffer(kDownloadBufferBytes);
  for (const dlStep& step : plan) {
    if (!runStep(step, buffer)) return;
  }
  // Written only after every step succeeded; its own failure is ignored and does not stop the done
  // event.
  if (hd) {
    if (auto marker = platform.createFile(platform.joinPath(installDir, kHdMarker), 0644); marker.ok()) {
      (void)marker.value()->write("hd", 2);
      (void)marker.value()->close();
    }
  }
  DownloadProgress done;
  done.Percent = 100;
  done.Done = true;
  done.Phase = "Installation terminée !";
  done.ExePath = platform.joinPath(installDir, kWowExe);
  finish(done);
}

}  // namespace

std::vector<dlStep> downloadPlan(const std::string& storageBaseUrl, const std::string& variant) {
  // Standard: one step from 0 to 100. HD: the client from 0 to 60, then the HD pack from 60 to
  // 100. Any variant other than "hd", empty or unknown ones too, gets the standard plan.
  const dlStep client{storageBaseUrl + "/kestrale/WoW.zip", "WoW.zip", "WoW Standard", 0, 100};
  if (variant != "hd") return {client};
  dlStep first = client;
  first.pctEnd = 60;
  return {first, {storageBaseUrl + "/kestrale/WoWTLK-HD.7z", "WoWTLK-HD.7z", "Pack HD", 60, 100}};
}

std::string formatSpeed(double bytesPerSecond) {
  char text[64];
  // Above 1 MiB/s, MB with one decimal: 2621440 → "2.5 MB/s"; otherwise KB with none: 512000 →
  // "500 KB/s", and exactly 1048576 → "1024 KB/s".
  if (bytesPerSecond > 1048576) {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1024 / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.0f KB/s", bytesPerSecond / 1024);
  }
  return text;
}

double stepPercent(const dlStep& step, int64_t downloaded, std::optional<int64_t> total) {
  if (!total || *total <= 0) return step.pctStart;
  const double fraction = static_cast<double>(downloaded) / static_cast<double>(*total);
  // start + (end - start) × fraction: HD first step at half gives 60 × 0.5 + 0 = 30; second step
  // at half gives 40 × 0.5 + 60 = 80.
  return std::fma(step.pctEnd - step.pctStart, fraction, step.pctStart);
}

std::optional<double> averageSpeed(int64_t downloaded, int64_t elapsedNanoseconds) {
  if (elapsedNanoseconds <= 0) return std::nullopt;
  // Whole seconds and the rest are converted apart: 2500000000 ns gives 2 + 0.5 = 2.5 s, so
  // 5000000 bytes give 2000000 B/s. Zero or negative time gives nullopt, and that event has no
  // Speed.
  const int64_t whole = elapsedNanoseconds / 1000000000;
  const int64_t rest = elapsedNanoseconds % 1000000000;
  const double seconds = static_cast<double>(whole) + static_cast<double>(rest) / 1000000000;
  return static_cast<double>(downloaded) / seconds;
}

void App::DownloadClient(const std::string& variant) {
  // Failures before the worker starts go out as one error event of the job's shape, since
  // DownloadClient answers nothing.
  auto failNow = [this](const std::string& error) {
    DownloadProgress p;
    p.Error = error;
    if (ctx_) ctx_->emit(kProgressEvent, toJson(p));
  };
  // With no home directory the fallback is prepared before wowInstallDir is computed.
  if (!platform_.homeDir()) {
    if (Status s = platform_.prepareHomeFallback(); !s.ok()) {
      return failNow("Impossible de créer le dossier : " + s.error());
    }
  }
  const std::string dir = wowInstallDir(platform_);
  if (Status s = platform_.makeDirs(dir); !s.ok()) return failNow("Impossible de créer le dossier : " + s.error());

  // An error means the lock could not be tried; success with a null lock means it is held
  // elsewhere.
  auto lock = platform_.tryLockFile(platform_.joinPath(dir, kDownloadLockFile));
  if (!lock.ok()) return failNow(lock.error());
  if (!lock.value()) return failNow("Un téléchargement est déjà en cours");

  HttpLimits limits = HttpLimits::download();
  // The settings' stall limit replaces the download default's no-data timeout.
  limits.noDataTimeoutMs = static_cast<long>(settings_.downloadStallLimit.count());
  // The lock moves into the job; from here only the job releases it.
  auto job = std::make_shared<DownloadJob>(DownloadJob{platform_, http_, ctx_, downloadPlan(settings_.storageBaseUrl, variant),
                                                       dir, variant == "hd", limits, std::move(lock.value())});
  // Detached: every quit ends the process at once, and nothing waits for the worker.
  try {
    // The lambda's copy of the shared_ptr keeps the job alive as long as the thread runs.
    std::thread([job] { job->run(); }).detach();
  } catch (const std::system_error& e) {
    // No thread: the failure event is sent here, on the caller's thread, and the lock is released.
    job->fail(e.what());
  }
}

}  // namespace kestrale
