// BCollator on ICU's real collation data: Polish order, numbers inside
// texts, the strengths, sort keys that order as Compare does, and input
// that is no UTF-8.

#include <Collator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sorts its own copy of the names by Compare alone. std::sort leaves the order of equal names
// open, so the expected lists below work only with names that compare as different.
std::vector<std::string> Sorted(const BCollator& collator, std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
		return collator.Compare(a.c_str(), b.c_str()) < 0;
	});
	return names;
}

// Gives the same order as Sorted must, but never calls Compare: it makes one key per name and
// orders the names by the keys' bytes.
std::vector<std::string> SortedByKey(const BCollator& collator,
	std::vector<std::string> names)
{
	std::vector<std::pair<std::string, std::string>> keyed;
	for (const std::string& name : names) {
		BString key;
		EXPECT_EQ(collator.GetSortKey(name.c_str(), &key), B_OK);
		// A key must hold no zero byte before its end, or strcmp and the copy made from
		// key.String() would see only part of it.
		EXPECT_EQ(strlen(key.String()), size_t(key.Length()));
		keyed.emplace_back(key.String(), name);
	}
	std::stable_sort(keyed.begin(), keyed.end(),
		[](const auto& a, const auto& b) { return a.first < b.first; });
	names.clear();
	for (const auto& pair : keyed)
		names.push_back(pair.second);
	return names;
}

}  // namespace

TEST(CollatorTest, PolishOrdersLettersWithMarksAfterTheirBaseLetters)
{
	BCollator polish("pl");
	ASSERT_EQ(polish.InitCheck(), B_OK);
	// Bytes would put "Łucja" and "Żaneta" after "zenon", "Ćma" after all.
	const std::vector<std::string> names = {"Zofia", "\xc5\x81ucja", "Lucyna", "Marek",
		"\xc5\xbb" "aneta", "zenon", "\xc5\xb9" "dziś", "Cezary", "\xc4\x86ma", "Dawid",
		"alicja", "Ala"};
	// Letters are weighed before case: "Ala" precedes "alicja" because a comes before i, and
	// "zenon" precedes "Zofia" because e comes before o.
	const std::vector<std::string> expected = {"Ala", "alicja", "Cezary", "\xc4\x86ma",
		"Dawid", "Lucyna", "\xc5\x81ucja", "Marek", "zenon", "Zofia", "\xc5\xb9" "dziś",
		"\xc5\xbb" "aneta"};
	EXPECT_EQ(Sorted(polish, names), expected);
	EXPECT_EQ(SortedByKey(polish, names), expected);
}

TEST(CollatorTest, NumericSortingOrdersDigitRunsAsNumbers)
{
	BCollator collator("pl");
	const std::vector<std::string> names = {"1037", "1793", "281", "Anna 10", "Anna 2",
		"Anna 1", "k007", "k7a"};
	// Without numeric sorting digits are compared one by one, so "1037" comes before "281" and
	// "Anna 10" before "Anna 2".
	EXPECT_EQ(Sorted(collator, names), (std::vector<std::string>{"1037", "1793", "281",
		"Anna 1", "Anna 10", "Anna 2", "k007", "k7a"}));
	ASSERT_EQ(collator.SetNumericSorting(true), B_OK);
	// Now 281 is less than 1037. In "k007" and "k7a" both digit runs are worth 7, so the letter
	// after the 7 puts "k7a" second.
	const std::vector<std::string> expected = {"281", "1037", "1793", "Anna 1", "Anna 2",
		"Anna 10", "k007", "k7a"};
	EXPECT_EQ(Sorted(collator, names), expected);
	EXPECT_EQ(SortedByKey(collator, names), expected);
	// A copy keeps the settings.
	BCollator copy(collator);
	// Only numeric sorting gives this order; the first list above has "Anna 10" before "Anna 2".
	EXPECT_LT(copy.Compare("Anna 2", "Anna 10"), 0);
}

TEST(CollatorTest, StrengthDecidesWhatCounts)
{
	struct Case {
		const char* locale;
		int8 strength;
		const char* first;
		const char* second;
		// The expected answer both for Equal and for whether the two sort keys are identical.
		bool equal;
	};
	const Case cases[] = {
		// In the root collation the stroke is a mark: primary strength
		// finds "Łukasz" for "lukasz"; Polish makes Ł a letter of its own.
		{"", B_COLLATE_PRIMARY, "lukasz", "\xc5\x81ukasz", true},
		{"", B_COLLATE_PRIMARY, "zolc", "\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", true},
		{"", B_COLLATE_SECONDARY, "lukasz", "\xc5\x81ukasz", false},
		{"pl", B_COLLATE_PRIMARY, "lukasz", "\xc5\x81ukasz", false},
		{"pl", B_COLLATE_PRIMARY, "Ala", "ala", true},
		{"pl", B_COLLATE_SECONDARY, "Ala", "ala", true},
		{"pl", B_COLLATE_TERTIARY, "Ala", "ala", false},
		{"pl", B_COLLATE_IDENTICAL, "a", "a", true},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(std::string(test.locale) + " " + std::to_string(test.strength) + " "
			+ test.first + " / " + test.second);
		// Each level adds to the one before: marks begin to count at secondary strength and case
		// at tertiary, which is why "Ala" still equals "ala" at secondary.
		BCollator collator(test.locale, test.strength);
		ASSERT_EQ(collator.InitCheck(), B_OK);
		EXPECT_EQ(collator.Equal(test.first, test.second), test.equal);
		BString first;
		BString second;
		ASSERT_EQ(collator.GetSortKey(test.first, &first), B_OK);
		ASSERT_EQ(collator.GetSortKey(test.second, &second), B_OK);
		EXPECT_EQ(first == second, test.equal);
	}
	// With the third argument true the hyphen does not count even at tertiary strength; a collator
	// built without that argument tells the two texts apart.
	BCollator punctuation("pl", B_COLLATE_TERTIARY, true);
	EXPECT_TRUE(punctuation.Equal("a-b", "ab"));
	EXPECT_FALSE(BCollator("pl").Equal("a-b", "ab"));
}

TEST(CollatorTest, BadInputComparesAndNeverFails)
{
	BCollator collator("pl");
	// Bytes that are no UTF-8, empty and null strings.
	EXPECT_EQ(collator.Compare(nullptr, ""), 0);
	EXPECT_LT(collator.Compare("", "a"), 0);
	// The stray byte has to weigh something: if it were dropped, the two texts would be equal.
	EXPECT_NE(collator.Compare("a\xff", "a"), 0);
	BString key;
	EXPECT_EQ(collator.GetSortKey("\xc5", &key), B_OK);
	EXPECT_EQ(collator.GetSortKey(nullptr, &key), B_OK);
	// A missing place for the result is an error, whereas the malformed and null texts above are
	// not.
	EXPECT_EQ(collator.GetSortKey("a", nullptr), B_BAD_VALUE);
	// A long text gets its whole key.
	std::string longText(5000, 'x');
	// Both texts have 5001 letters and differ only in the last, y against x. A key cut off
	// anywhere before its end would make them equal.
	longText += "y";
	BString longKey;
	BString shorter;
	ASSERT_EQ(collator.GetSortKey(longText.c_str(), &longKey), B_OK);
	ASSERT_EQ(collator.GetSortKey(std::string(5001, 'x').c_str(), &shorter), B_OK);
	EXPECT_GT(strcmp(longKey.String(), shorter.String()), 0);
}

TEST(CollatorTest, OneCollatorServesSeveralThreads)
{
	BCollator collator("pl");
	collator.SetNumericSorting(true);
	std::vector<std::thread> threads;
	// One counter per thread, so the threads share only the collator. They are read after the
	// joins.
	std::vector<int> wrong(4, 0);
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 2000; i++) {
				// Holds only while numeric sorting is on, as 9 is less than 10 but the character 9
				// comes after 1. The setting is made before the first thread starts.
				if (collator.Compare("\xc5\x81ucja 9", "\xc5\x81ucja 10") >= 0)
					wrong[size_t(t)]++;
				BString key;
				collator.GetSortKey("Zofia", &key);
				if (key.Length() == 0)
					wrong[size_t(t)]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(CollatorTest, ContainsFindsPartsAtTheCollatorsStrength)
{
	struct Case {
		int8 strength;
		const char* text;
		const char* pattern;
		bool found;
	};
	const Case cases[] = {
		{B_COLLATE_PRIMARY, "\xc5\x81ukasz", "lukasz", true},
		{B_COLLATE_PRIMARY, "\xc5\x81ukasz", "\xc5\x82uk", true},
		{B_COLLATE_PRIMARY, "Jan \xc5\x81ukasik", "luk", true},
		{B_COLLATE_PRIMARY, "Lukas", "\xc5\x82uk", true},
		{B_COLLATE_PRIMARY, "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", "zolc", true},
		{B_COLLATE_PRIMARY, "ANNA", "nn", true},
		{B_COLLATE_PRIMARY, "Marek", "luk", false},
		{B_COLLATE_PRIMARY, "12345", "234", true},
		{B_COLLATE_PRIMARY, "12345", "", true},
		{B_COLLATE_PRIMARY, "", "a", false},
		{B_COLLATE_PRIMARY, "a-b", "-", true},
		{B_COLLATE_TERTIARY, "\xc5\x81ukasz", "lukasz", false},
		{B_COLLATE_TERTIARY, "ANNA", "nn", false},
		{B_COLLATE_TERTIARY, "ANNA", "NN", true},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(std::string(test.text) + " / " + test.pattern + " "
			+ std::to_string(test.strength));
		// Uses the root collation, where the stroke is only a mark. With "pl" the first rows would
		// fail, because there Ł is a letter of its own.
		BCollator collator("", test.strength);
		EXPECT_EQ(collator.Contains(test.text, test.pattern), test.found);
	}
	// Null counts as an empty text here: an empty pattern is found even in it, "a" is not.
	EXPECT_TRUE(BCollator("", B_COLLATE_PRIMARY).Contains(nullptr, nullptr));
	EXPECT_FALSE(BCollator("", B_COLLATE_PRIMARY).Contains(nullptr, "a"));
}
