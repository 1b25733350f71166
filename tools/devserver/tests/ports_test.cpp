#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "devserver_process.h"

namespace kestrale::devserver::testing {
namespace {

// A second double on a port that is taken must fail to start rather than quietly
// answering part of the requests meant for the first.
TEST(Ports, ASecondServerCannotTakeAPortInUse) {
  DevserverProcess first;
  TempDir cache;
  const std::string command = std::string(KESTRALE_DEVSERVER_PATH) + " --port " + std::to_string(first.port()) +
                              " --cache " + cache.path() + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(first.client().Get("/api/news?status=published&limit=20")->status, 200);
}

}  // namespace
}  // namespace kestrale::devserver::testing
