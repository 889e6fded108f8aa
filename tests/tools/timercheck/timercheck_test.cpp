// timercheck run for real: its reports, its run time (checked loosely) and its exit statuses.
#include "time_difference.h"

#include "am_testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs the timercheck program as a child process and checks what it prints, how it exits and how
// long it takes. One helper starts it and gathers these three results, a second picks the reported
// intervals out of the text, and a third averages them, so that a test can compare the mean with
// the period it asked for. One test calls the time subtraction directly, without a process.
struct stRUN_t {
    int status;
    std::string output;
    milliseconds took;
};

stRUN_t timercheck(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{AM_TIMERCHECK_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    stRUN_t run;
    const auto start = steady_clock::now();
    run.status = am::testkit::runToEnd(argv, &run.output, std::chrono::seconds(30));
    run.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    return run;
}

// The mean of the intervals; a loaded machine may delay a single expiry, not the period.
long mean(const std::vector<long>& us)
{
    long sum = 0;
    for (long v : us) {
        sum += v;
    }
    // An empty list gives 0 instead of a division by zero, so a run without reports misses its
    // expected period.
    return us.empty() ? 0 : sum / static_cast<long>(us.size());
}

// The reports' intervals in microseconds.
std::vector<long> intervals(const std::string& output)
{
    std::vector<long> us;
    const std::regex line("Time difference: (-?[0-9]+) sec ([0-9]+) usec\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        // Both parts are added up, so the borrowed form of two seconds, 1 sec 1000000 usec, still
        // counts as 2000000.
        us.push_back(std::stol((*it)[1]) * 1000000 + std::stol((*it)[2]));
    }
    return us;
}

TEST(TimeDifference, EqualNanosecondsBorrowASecond)
{
    long s = 0;
    long us = 0;
    timercheck::timeDifference({10, 500}, {12, 250500}, &s, &us);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(us, 250);
    timercheck::timeDifference({10, 500}, {12, 500}, &s, &us);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(us, 1000000);
    // The nanoseconds run backwards here: 1000 - 999999000 plus the borrowed 1000000000 leaves
    // 2000 ns, which is 2 us and no whole second.
    timercheck::timeDifference({10, 999999000}, {11, 1000}, &s, &us);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(us, 2);
}

TEST(Timercheck, ClockModeReportsTenPeriods)
{
    const stRUN_t run = timercheck({"clock", "ms", "250"});
    EXPECT_EQ(run.status, 0);
    const auto us = intervals(run.output);
    // Each expiry ends one of the ten sleeps; one more may land before the exit.
    ASSERT_GE(us.size(), 10u) << run.output;
    ASSERT_LE(us.size(), 11u) << run.output;
    EXPECT_NEAR(mean(us), 250000, 60000);
    // Ten sleeps of 250 ms make 2500 ms; the lower bound leaves 300 ms of slack, the upper one
    // much more for a loaded machine.
    EXPECT_GT(run.took, milliseconds(2200));
    EXPECT_LT(run.took, milliseconds(6000));
}

TEST(Timercheck, EventModeNamesItsTimerAndReports)
{
    const stRUN_t run = timercheck({"event", "us", "150000"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_search(run.output, std::regex("^timer ID is 0x[0-9a-f]+\nSleeping 10 times for 150000us\n")))
        << run.output;
    const auto us = intervals(run.output);
    ASSERT_GE(us.size(), 10u) << run.output;
    ASSERT_LE(us.size(), 11u) << run.output;
    EXPECT_NEAR(mean(us), 150000, 60000);
}

TEST(Timercheck, ArgumentsThatAreRefused)
{
    stRUN_t run = timercheck({"clock", "sec", "1"});
    EXPECT_EQ(run.status, 252);  // -4
    EXPECT_EQ(run.output, "");
    run = timercheck({"event", "min", "1"});
    EXPECT_EQ(run.status, 252);
    // The ID is printed before the unit is refused; searching back from position 0 accepts it only
    // at the very start.
    EXPECT_EQ(run.output.rfind("timer ID is 0x", 0), 0u);
    run = timercheck({"timer", "s", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "argument error!");
    run = timercheck({"clock", "s"});
    EXPECT_EQ(run.status, 1);
    // With an argument missing it must return early, well short of ten one-second sleeps.
    EXPECT_LT(run.took, milliseconds(2000));
}

// Waited out once: a two-second period over the ten seconds.
TEST(TimercheckSlow, EventModeInSecondsReportsFiveTimes)
{
    const stRUN_t run = timercheck({"event", "s", "2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Sleeping 10 times for 2s\n"), std::string::npos);
    const auto us = intervals(run.output);
    ASSERT_EQ(us.size(), 5u) << run.output;
    EXPECT_NEAR(mean(us), 2000000, 200000);
}

}  // namespace
