/*
 * Flattens the Person records of a Userlist into ContactRow values that compare field by field, so
 * a test can match two lists with one == and gtest prints both sides through PrintTo when they
 * differ.
 */
#pragma once

// The contact details of a Userlist as plain rows, for comparing in tests.

#include "model/Person.h"
#include "model/Userlist.h"

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

struct ContactRow {
	uint32 uin;
	std::string name;
	std::string surname;
	std::string nick;
	std::string display;
	std::string mobile;
	std::string email;

	bool operator==(const ContactRow& other) const
	{
		return std::tie(uin, name, surname, nick, display, mobile, email)
			== std::tie(other.uin, other.name, other.surname, other.nick, other.display,
				other.mobile, other.email);
	}
};

inline void PrintTo(const ContactRow& row, std::ostream* stream)
{
	*stream << "{" << row.uin << " [" << row.name << "|" << row.surname << "|" << row.nick
		<< "|" << row.display << "|" << row.mobile << "|" << row.email << "]}";
}

// Rows keep the list order, so equal contacts in another order compare unequal. Each row copies
// its texts and stays valid after the list changes.
inline std::vector<ContactRow> RowsOf(Userlist& userlist)
{
	std::vector<ContactRow> rows;
	List* list = userlist.GetList();
	for (int32 i = 0; i < list->CountItems(); i++) {
		Person* contact = static_cast<Person*>(list->ItemAt(i));
		rows.push_back({contact->GetUIN(), contact->GetName(), contact->GetSurname(),
			contact->GetNick(), contact->GetDisplay(), contact->GetMobile(),
			contact->GetEmail()});
	}
	return rows;
}
