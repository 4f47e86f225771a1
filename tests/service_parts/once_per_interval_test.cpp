// The limit on how often a refused origin is told: once per interval per
// origin, and bounded however many origins a page makes up.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "service_events.hpp"

namespace velk::test {
namespace {

using serve::OncePerInterval;
using std::chrono::seconds;

const OncePerInterval::Clock::time_point kStart{};

TEST(OncePerInterval, EachKeyOnceAnIntervalAndAgainAfterIt)
{
    OncePerInterval limit(seconds(60), 8);
    struct Case {
        const char *key;
        int at; // seconds after the start
        bool told;
    };
    const Case cases[] = {
        {"http://a.example", 0, true},   {"http://a.example", 1, false},
        {"http://b.example", 1, true},   {"http://a.example", 59, false},
        {"http://a.example", 60, true},  {"http://b.example", 60, false},
        {"http://b.example", 61, true},  {"http://a.example", 100, false},
        {"http://a.example", 121, true},
    };
    for (const Case &each : cases)
        EXPECT_EQ(limit.allow(each.key, kStart + seconds(each.at)), each.told)
            << each.key << " at " << each.at << " s";
}

TEST(OncePerInterval, MadeUpKeysPastTheCapacityShareOneTelling)
{
    OncePerInterval limit(seconds(60), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(limit.allow("http://" + std::to_string(i) + ".example", kStart));
    // Every key remembered is recent: the first newcomer is told, the rest
    // of the minute's are not, and the known ones still are not.
    EXPECT_TRUE(limit.allow("http://new-0.example", kStart + seconds(1)));
    for (int i = 1; i < 100; ++i)
        EXPECT_FALSE(
            limit.allow("http://new-" + std::to_string(i) + ".example", kStart + seconds(2)));
    EXPECT_FALSE(limit.allow("http://0.example", kStart + seconds(2)));
    // A minute on, the old keys are forgotten to make room.
    EXPECT_TRUE(limit.allow("http://new-50.example", kStart + seconds(61)));
    EXPECT_TRUE(limit.allow("http://new-51.example", kStart + seconds(61)));
}

} // namespace
} // namespace velk::test
