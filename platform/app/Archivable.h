#pragma once

// BArchivable: an object that can store itself in a BMessage (its archive)
// and be rebuilt from one. Archive() records the object's class name in the
// "class" string field; a class's static Instantiate(BMessage*) checks the
// archive with validate_instantiation() before building an object from it.

#include <SupportDefs.h>

class BMessage;

class BArchivable {
public:
	BArchivable();
	explicit BArchivable(BMessage* archive);
	virtual ~BArchivable();

	// Adds the name of the object's most derived class as "class" (unless the
	// archive already holds that name). Subclasses call their base first,
	// then add their own fields.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* archive);
};

typedef BArchivable* (*instantiation_func)(BMessage* archive);

// True when the archive names `className` in its "class" field.
bool validate_instantiation(BMessage* archive, const char* className);
