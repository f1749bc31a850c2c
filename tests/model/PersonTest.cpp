/*
 * Checks the setters and getters of Person: the defaults of a new record, null and empty text
 * arguments, the copying of text, and the number and address fields. The default and null tests
 * loop over kTextFields, which pairs a setter with its getter through member pointers, and print
 * the field's name on failure because one loop covers them all. Each test builds its own Person,
 * so their order does not matter.
 */
#include "model/Person.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

using TextGetter = const char* (Person::*)() const;
using TextSetter = void (Person::*)(const char*);

struct TextField {
	const char* name;
	TextSetter setter;
	TextGetter getter;
};

// A text field added to Person gets the default, null and clearing checks once it has a line here.
const TextField kTextFields[] = {
	{"Name", &Person::SetName, &Person::GetName},
	{"Surname", &Person::SetSurname, &Person::GetSurname},
	{"Nick", &Person::SetNick, &Person::GetNick},
	{"Display", &Person::SetDisplay, &Person::GetDisplay},
	{"Mobile", &Person::SetMobile, &Person::GetMobile},
	{"Email", &Person::SetEmail, &Person::GetEmail},
	{"Description", &Person::SetDescription, &Person::GetDescription},
	{"LastDescription", &Person::SetLastDescription, &Person::GetLastDescription},
};

TEST(PersonTest, NewRecord_IsEmptyAndZero)
{
	Person person;
	for (const TextField& field : kTextFields) {
		ASSERT_NE((person.*field.getter)(), nullptr) << field.name;
		EXPECT_STREQ((person.*field.getter)(), "") << field.name;
	}
	EXPECT_EQ(person.GetUIN(), 0u);
	EXPECT_EQ(person.GetStatus(), 0);
	EXPECT_EQ(person.GetIP().s_addr, 0u);
	EXPECT_EQ(person.GetLastIP().s_addr, 0u);
	EXPECT_EQ(person.GetPort(), 0);
	EXPECT_EQ(person.GetLastPort(), 0);
	EXPECT_EQ(person.GetProtocol(), 0);
	EXPECT_EQ(person.GetLastSeen(), 0);
}

// Null means no change, while an empty string is a real value: "value" survives nullptr, "other"
// replaces it and "" clears it.
TEST(PersonTest, TextFields_NullKeepsEmptyStringClears)
{
	for (const TextField& field : kTextFields) {
		Person person;
		(person.*field.setter)("value");
		EXPECT_STREQ((person.*field.getter)(), "value") << field.name;
		(person.*field.setter)(nullptr);
		EXPECT_STREQ((person.*field.getter)(), "value") << field.name;
		(person.*field.setter)("other");
		EXPECT_STREQ((person.*field.getter)(), "other") << field.name;
		(person.*field.setter)("");
		EXPECT_STREQ((person.*field.getter)(), "") << field.name;
	}
}

TEST(PersonTest, TextFields_AreCopiesOwnedByTheRecord)
{
	Person person;
	char buffer[] = "Friend";
	person.SetDisplay(buffer);
	// Had the record kept the pointer, the getter would now give "Xriend".
	buffer[0] = 'X';
	EXPECT_STREQ(person.GetDisplay(), "Friend");
	// Fields are separate.
	person.SetName("Jan");
	EXPECT_STREQ(person.GetDisplay(), "Friend");
}

TEST(PersonTest, NumbersAndAddresses)
{
	Person person;
	// The largest uint32, to show that the whole unsigned range fits.
	person.SetUIN(4294967295u);
	person.SetStatus(22);
	in_addr address;
	inet_pton(AF_INET, "192.168.1.2", &address);
	person.SetIP(address);
	person.SetLastIP(address);
	person.SetPort(8074);
	person.SetLastPort(443);
	person.SetProtocol(0x2e);
	person.SetLastSeen(1700000000L);
	EXPECT_EQ(person.GetUIN(), 4294967295u);
	EXPECT_EQ(person.GetStatus(), 22);
	EXPECT_EQ(person.GetIP().s_addr, address.s_addr);
	EXPECT_EQ(person.GetLastIP().s_addr, address.s_addr);
	EXPECT_EQ(person.GetPort(), 8074);
	EXPECT_EQ(person.GetLastPort(), 443);
	EXPECT_EQ(person.GetProtocol(), 0x2e);
	EXPECT_EQ(person.GetLastSeen(), 1700000000);
}

}  // namespace
