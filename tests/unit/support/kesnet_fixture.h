// An App wired to a scripted web service on loopback and a recording host, for the
// account and KesNET tests. The App goes first on tear-down, after held replies are
// let go, so that no poller outlives what it uses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app.h"
#include "platform/linux/http_curl.h"
#include "platform/linux/linux_platform.h"
#include "support/recording_host.h"
#include "support/service_double.h"

namespace kestrale::testing {

class KesnetTest : public ::testing::Test {
 protected:
  void SetUp() override { makeApp(service_.url()); }
  void TearDown() override {
    service_.release();
    app_.reset();
  }

  void makeApp(const std::string& baseUrl,
               std::chrono::milliseconds period = std::chrono::milliseconds(5000)) {
    app_.reset();
    Settings settings = Settings::builtIn();
    settings.serviceBaseUrl = baseUrl;
    settings.pollPeriod = period;
    app_ = std::make_unique<App>(platform_, http_, settings);
    app_->startup(&host_);
  }

  // Waits until exactly `n` pollers run; false when that does not happen within 10 s.
  bool waitForPollers(int n) {
    for (int i = 0; i < 1000; ++i) {
      if (app_->runningPollers() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // A loopback address where nothing listens: the port of a server that has stopped.
  static std::string deadUrl() {
    TestServer gone;
    gone.start();
    std::string url = gone.url();
    gone.stop();
    return url;
  }

  static ServiceDouble::Reply reply(int status, std::string body, std::string type = "application/json") {
    ServiceDouble::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(type);
    return r;
  }

  ServiceDouble service_;
  RecordingHost host_;
  LinuxPlatform platform_;
  CurlHttpClient http_;
  std::unique_ptr<App> app_;
};

}  // namespace kestrale::testing
