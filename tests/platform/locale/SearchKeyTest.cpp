// GetSearchKey: the folded forms, and that a byte search of keys finds what
// a primary-strength collator's Contains finds (the filter of the contact
// list moved from one to the other).

#include <Collator.h>
#include <SearchKey.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Key(const char* text)
{
	BString key;
	GetSearchKey(text, &key);
	return std::string(key.String(), size_t(key.Length()));
}

}  // namespace

TEST(SearchKeyTest, Letters_FoldToTheirBaseLetterInLowerCase)
{
	const std::pair<const char*, const char*> cases[] = {
		{"Łukasz", "lukasz"},
		{"ŻÓŁW ĄĘŚĆŃŹ", "zolw aescnz"},
		{"żółw ąęśćńź", "zolw aescnz"},
		{"Straße", "strasse"},
		{"Øre Đuro ħ", "ore duro h"},
		{"ÀÉÎÕÜ çñ", "aeiou cn"},
		{"Ζωή Ёлка", "ζωη елка"},
		{"Anna 12 +48", "anna 12 +48"},
		{"", ""},
		// A byte that is no UTF-8, a character beyond the table.
		{"a\xff" "b", "a\xef\xbf\xbd" "b"},
		{"\xe4\xb8\xad", "\xe4\xb8\xad"},
	};
	for (const auto& [text, folded] : cases)
		EXPECT_EQ(Key(text), folded) << text;
	BString key("old");
	GetSearchKey(nullptr, &key);
	EXPECT_EQ(key, "");
}

TEST(SearchKeyTest, KeySearch_FindsWhatAPrimaryCollatorFinds)
{
	const BCollator primary("", B_COLLATE_PRIMARY);
	const char* const texts[] = {"Łukasz Nowak", "Bartłuk", "Lukas", "Żaneta Wiśniewska",
		"Grażyna", "ANNA", "Straße 5", "Zoë", "jacek 100012"};
	const char* const patterns[] = {"luk", "łuk", "ŁUK", "zan", "żan", "wisn", "graz", "anna",
		"a", "strasse", "zoe", "0001", "x", "ka n"};
	for (const char* text : texts) {
		for (const char* pattern : patterns) {
			bool byKey = Key(text).find(Key(pattern)) != std::string::npos;
			EXPECT_EQ(byKey, primary.Contains(text, pattern)) << text << " / " << pattern;
		}
	}
}
