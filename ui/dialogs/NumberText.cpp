/*
 * Parses typed numbers with strtoll and strtoull; the first function clamps an out-of-range value,
 * the second turns it into 0.
 */
#include "ui/dialogs/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

int32 NumberFromText(const char* text)
{
	if (text == nullptr)
		return 0;
	errno = 0;
	long long value = std::strtoll(text, nullptr, 10);
	// On overflow strtoll returns the long long limits, so these comparisons catch even longer
	// numbers.
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return static_cast<int32>(value);
}

uint32 ContactNumberFromText(const char* text)
{
	// strtoull itself would accept leading blanks and a sign, so the first character is tested
	// beforehand.
	if (text == nullptr || text[0] < '0' || text[0] > '9')
		return 0;
	char* end = nullptr;
	errno = 0;
	unsigned long long number = std::strtoull(text, &end, 10);
	if (errno == ERANGE || end == nullptr || *end != '\0' || number > UINT32_MAX)
		return 0;
	return static_cast<uint32>(number);
}
