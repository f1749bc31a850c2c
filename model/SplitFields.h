#pragma once

// The field-splitting rule of the contact list file and the server's list
// text: split at every `separator`; empty fields count ("a;;b" has three);
// no quotes, no trimming; a trailing separator gives a last, empty field and
// an empty line one empty field. At most `limit` fields: the last one then
// holds the rest of the line, separators included. A limit below 1 counts
// as 1. The views point into `line`.

#include <SupportDefs.h>

#include <string_view>
#include <vector>

void SplitFields(std::string_view line, char separator, int32 limit,
	std::vector<std::string_view>* fields);
