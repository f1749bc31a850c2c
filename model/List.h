#pragma once

// List: the platform's ordered pointer list with one flag more. A profile's
// contact list is a List of Person*; the Userlist that holds it owns the
// records. Not thread-safe: guarded by the contact-list lock.

// By its path: this folder is on the include path too, and <List.h> would
// find this file.
#include "platform/support/List.h"

class List : public BList {
public:
	explicit List(int32 count);

	bool IsValid() const { return fValid; }
	void SetValid(bool valid) { fValid = valid; }

private:
	bool fValid;
};
