// The client download: install plans, the worker that streams each archive to the
// install folder and unpacks it, and the numbers of its progress events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrale {

// One archive of an install plan.
struct dlStep {
  std::string url;       // download address
  std::string filename;  // name of the archive file in the install folder
  std::string label;     // name of the step in the phase texts
  double pctStart = 0;   // overall percent at the start and at the end of the step
  double pctEnd = 0;
};

// The HD plan for exactly "hd", the standard plan for any other text.
std::vector<dlStep> downloadPlan(const std::string& storageBaseUrl, const std::string& variant);

// "%.1f MB/s" above 1048576 bytes per second, else "%.0f KB/s" (halves to even).
std::string formatSpeed(double bytesPerSecond);

// The overall percent after `downloaded` bytes of the step: pctStart + (pctEnd -
// pctStart) * fraction in one rounding. Without an announced length it stays at
// pctStart (the unpacking event then moves it to pctEnd).
double stepPercent(const dlStep& step, int64_t downloaded, std::optional<int64_t> total);

// Bytes per second since the step's start; nullopt when no time has passed yet.
std::optional<double> averageSpeed(int64_t downloaded, int64_t elapsedNanoseconds);

// The lock file that a download holds in the install folder, against a second
// download of this or another launcher.
inline constexpr const char* kDownloadLockFile = ".kestrale-download.lock";

inline constexpr size_t kDownloadBufferBytes = 524288;

}  // namespace kestrale
