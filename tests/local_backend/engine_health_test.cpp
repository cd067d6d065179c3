// The log's account of an S3 engine outage: a line when it begins, with the
// whole reason, and one when the engine answers again.

#include "objects/engine_health.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/testsupport.h"

namespace localbackend {
namespace {

TEST(EngineHealth, AnOutageIsSaidWhenItBeginsAndWhenItEnds) {
  base::FakeClock clock;
  base::set_clock(&clock);
  testsupport::DiagCapture diag;
  EngineHealth health("http://127.0.0.1:7480");

  // Before the engine first answered, the start's own check speaks.
  health.failed("HEAD http://127.0.0.1:7480/team: Could not establish connection");
  health.answered();
  EXPECT_TRUE(diag.lines().empty());

  const std::string why(300, 'x');  // a long reason stays whole
  health.failed(why);
  clock.advance_ms(2'500);
  health.failed("again");
  health.failed("and again");
  health.answered();
  health.answered();
  EXPECT_EQ(diag.lines(),
            (std::vector<std::string>{
                "[local-backend] the S3 engine at TESSARVOLDE_S3_ENDPOINT (http://127.0.0.1:7480) stopped answering: " +
                    why + "; the calls that need it answer 503 until it is back",
                "[local-backend] the S3 engine at TESSARVOLDE_S3_ENDPOINT (http://127.0.0.1:7480) answers again, "
                "after 2.5 s and 3 failed call(s)"}));
  base::set_clock(nullptr);
}

}  // namespace
}  // namespace localbackend
