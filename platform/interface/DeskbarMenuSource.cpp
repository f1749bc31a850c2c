#include "DeskbarMenuSource.h"


BDeskbarMenuSource::~BDeskbarMenuSource() = default;


bool
BDeskbarMenuSource::IsDeskbarMenuChoice(const BMenuItem*) const
{
	return false;
}
