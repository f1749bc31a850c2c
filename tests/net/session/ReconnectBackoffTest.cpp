// The waits between attempts to log in again, with a fixed random source:
// doubling from the first, never beyond the cap, shortened by at most the
// jitter's quarter, and from the first again after Reset.

#include "net/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

namespace {

std::vector<bigtime_t> Waits(ReconnectBackoff& backoff, int count)
{
	std::vector<bigtime_t> waits;
	for (int i = 0; i < count; i++)
		waits.push_back(backoff.NextDelay());
	return waits;
}


TEST(ReconnectBackoffTest, WithoutJitter_DoublesFromTwoSecondsUpToFiveMinutes)
{
	ReconnectBackoff backoff(ReconnectBackoff::kDefaultFirst, ReconnectBackoff::kDefaultCap,
		[] { return 0.0; });
	EXPECT_EQ(Waits(backoff, 11), (std::vector<bigtime_t>{2000, 4000, 8000, 16000, 32000,
		64000, 128000, 256000, 300000, 300000, 300000}));
}


TEST(ReconnectBackoffTest, Jitter_ShortensEachWaitByUpToAQuarter)
{
	struct Case {
		double random;
		std::vector<bigtime_t> waits;
	};
	for (const Case& c : {
			Case{0.5, {1750, 3500, 7000, 14000, 28000, 56000, 112000, 224000, 262500}},
			Case{0.999999, {1500, 3000, 6000, 12000, 24000, 48000, 96000, 192000, 225000}},
			// A source that answers out of its range is held to it.
			Case{7.0, {1500, 3000, 6000, 12000, 24000, 48000, 96000, 192000, 225000}},
			Case{-1.0, {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000}}}) {
		ReconnectBackoff backoff(2000, 300000, [&c] { return c.random; });
		std::vector<bigtime_t> waits = Waits(backoff, 9);
		ASSERT_EQ(waits.size(), c.waits.size());
		for (size_t i = 0; i < waits.size(); i++) {
			// 0.999999 leaves a millisecond or so above the exact quarter.
			EXPECT_NEAR(waits[i], c.waits[i], 1) << "random " << c.random << ", wait " << i;
		}
	}
}


TEST(ReconnectBackoffTest, DefaultRandomSource_StaysWithinTheJitterAndVaries)
{
	ReconnectBackoff backoff;
	std::vector<bigtime_t> firsts;
	for (int i = 0; i < 50; i++) {
		bigtime_t wait = backoff.NextDelay();
		EXPECT_GT(wait, 1500 - 1);
		EXPECT_LE(wait, 2000);
		firsts.push_back(wait);
		backoff.Reset();
	}
	// Fifty draws that all came out the same would be no jitter at all.
	EXPECT_NE(*std::min_element(firsts.begin(), firsts.end()),
		*std::max_element(firsts.begin(), firsts.end()));
}


TEST(ReconnectBackoffTest, Reset_StartsFromTheFirstWaitAgain)
{
	ReconnectBackoff backoff(2000, 300000, [] { return 0.0; });
	Waits(backoff, 5);
	backoff.Reset();
	EXPECT_EQ(Waits(backoff, 3), (std::vector<bigtime_t>{2000, 4000, 8000}));
}


TEST(ReconnectBackoffTest, ManyAttempts_StayAtTheCapWithoutOverflow)
{
	ReconnectBackoff backoff(2000, 300000, [] { return 0.0; });
	Waits(backoff, 100000);
	EXPECT_EQ(backoff.NextDelay(), 300000);
}

}  // namespace
