#pragma once

// BCollator: compares UTF-8 strings the way the readers of a language
// order them (ICU's collation for that locale): "Łucja" between "Lucyna"
// and "Marek" in Polish, letter case and marks weighed as the strength
// says, and, with numeric sorting, digits inside a text as numbers
// ("k2" before "k10").
//
// Strengths: primary compares base letters only ("lukasz" equals "Łukasz"
// in a locale where the stroke is a mark, "lukasz" equals "LUKASZ" in
// any), secondary adds the marks, tertiary the letter case, identical
// every code point. Bytes that are no UTF-8 compare as U+FFFD.
//
// A sort key (GetSortKey) orders with strcmp() as Compare() orders the
// strings: build it once for each of many strings that are sorted again
// and again. Compare and GetSortKey do not change the collator, so one
// collator may be used by several threads at once; the setters may not
// run while another thread uses it.

#include <String.h>
#include <SupportDefs.h>

struct UCollator;

enum collator_strength {
	B_COLLATE_DEFAULT = -1,
	B_COLLATE_PRIMARY = 1,
	B_COLLATE_SECONDARY,
	B_COLLATE_TERTIARY,
	B_COLLATE_QUATERNARY,
	B_COLLATE_IDENTICAL = 127
};

class BCollator {
public:
	// The collation of the root locale (language neutral).
	BCollator();
	// `locale` as ICU names them ("pl", "pl_PL", "de@collation=phonebook").
	explicit BCollator(const char* locale, int8 strength = B_COLLATE_TERTIARY,
		bool ignorePunctuation = false);
	BCollator(const BCollator& other);
	BCollator& operator=(const BCollator& other);
	~BCollator();

	// B_OK, or why the locale's collation could not be made; a collator
	// that failed compares by code point.
	status_t InitCheck() const { return fStatus; }

	status_t SetStrength(int8 strength);
	int8 Strength() const { return fStrength; }
	// Spaces and punctuation count for nothing ("a-b" equals "ab").
	status_t SetIgnorePunctuation(bool ignore);
	// Runs of digits compare as the numbers they write.
	status_t SetNumericSorting(bool enable);

	// Less than, equal to or greater than zero, as `first` orders before,
	// with or after `second`. A null string counts as empty.
	int Compare(const char* first, const char* second) const;
	bool Equal(const char* first, const char* second) const
	{
		return Compare(first, second) == 0;
	}
	bool Greater(const char* first, const char* second) const
	{
		return Compare(first, second) > 0;
	}

	// A key for `string` that orders with strcmp() as Compare() orders
	// the strings (no NUL inside it).
	status_t GetSortKey(const char* string, BString* key) const;

	// Whether `text` holds a part that compares equal to `pattern` at this
	// collator's strength (with a primary collator, "luk" is found in
	// "Łukasz" where the stroke is a mark). An empty pattern is in every
	// text.
	bool Contains(const char* text, const char* pattern) const;

private:
	void _Open(const char* locale);
	void _Apply();

	UCollator* fCollator = nullptr;
	BString fLocale;
	status_t fStatus = B_NO_INIT;
	int8 fStrength = B_COLLATE_TERTIARY;
	bool fIgnorePunctuation = false;
	bool fNumeric = false;
};
