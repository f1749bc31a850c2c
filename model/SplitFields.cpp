/*
 * Cuts a line into views without copying text.
 */
#include "model/SplitFields.h"

void SplitFields(std::string_view line, char separator, int32 limit,
	std::vector<std::string_view>* fields)
{
	fields->clear();
	if (limit < 1)
		limit = 1;
	size_t start = 0;
	while (static_cast<int32>(fields->size()) < limit - 1) {
		size_t end = line.find(separator, start);
		if (end == std::string_view::npos)
			break;
		fields->push_back(line.substr(start, end - start));
		start = end + 1;
	}
	// After a trailing separator start equals line.size(), where substr still gives an empty view.
	fields->push_back(line.substr(start));
}
