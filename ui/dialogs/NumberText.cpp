/*
 * Parses typed text with strtoll() and clamps the wider result, so "3000000000" comes back as
 * 2147483647.
 */
#include "ui/dialogs/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

int32 NumberFromText(const char* text)
{
	if (text == nullptr)
		return 0;
	errno = 0;
	long long value = std::strtoll(text, nullptr, 10);
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return static_cast<int32>(value);
}
