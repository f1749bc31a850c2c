/*
 * Derives each nominal wait from the attempt count alone, so Reset needs only to zero it and
 * jitter never feeds into later doublings.
 */
#include "net/ReconnectBackoff.h"

#include <algorithm>
#include <memory>
#include <random>


ReconnectBackoff::ReconnectBackoff(bigtime_t first, bigtime_t cap, Random random)
	:
	fFirst(std::max<bigtime_t>(1, first)),
	fCap(std::max(cap, fFirst)),
	fRandom(std::move(random))
{
	if (!fRandom) {
		// Shared because std::function may copy the lambda; its copies then advance one engine.
		auto engine = std::make_shared<std::mt19937>(std::random_device()());
		fRandom = [engine] {
			return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
		};
	}
}


bigtime_t ReconnectBackoff::NextDelay()
{
	// Doubled per attempt, without overflowing however many there were.
	bigtime_t nominal = fFirst;
	for (int32 i = 0; i < fAttempts && nominal < fCap; i++)
		nominal *= 2;
	nominal = std::min(nominal, fCap);
	fAttempts++;

	double random = std::clamp(fRandom(), 0.0, 1.0);
	// With nominal 8000 and random 0.5 this takes off 1000, leaving 7000.
	bigtime_t delay = nominal - static_cast<bigtime_t>(nominal * kJitter * random);
	return std::max<bigtime_t>(1, delay);
}
