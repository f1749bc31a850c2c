// Numbers typed into the dialogs' fields read as atoi reads them, without
// overflowing.

#include "ui/dialogs/NumberText.h"

#include <gtest/gtest.h>

TEST(NumberTextTest, ReadsLeadingDigitsAsAtoiDoes)
{
	struct Row {
		const char* text;
		int32 number;
	};
	const Row rows[] = {
		{"123", 123}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"  42", 42}, {"+7", 7},
		{"-5", -5}, {"4 2", 4}, {"2147483647", 2147483647},
		{"99999999999", 2147483647}, {"-99999999999", INT32_MIN},
	};
	for (const Row& row : rows)
		EXPECT_EQ(NumberFromText(row.text), row.number) << row.text;
	EXPECT_EQ(NumberFromText(nullptr), 0);
}
