/*
 * Prints a point on standard output, rounded to one decimal place.
 */
#include <Point.h>

#include <cstdio>

void BPoint::PrintToStream() const
{
	std::printf("BPoint(x: %.1f, y: %.1f)\n", x, y);
}
