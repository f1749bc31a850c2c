/*
 * Answers no to both optional queries, so implementers may skip them.
 */
#include "DeskbarMenuSource.h"


BDeskbarMenuSource::~BDeskbarMenuSource() = default;


bool
BDeskbarMenuSource::IsDeskbarMenuChoice(const BMenuItem*) const
{
	return false;
}


bool
BDeskbarMenuSource::NeedsAttention() const
{
	return false;
}
