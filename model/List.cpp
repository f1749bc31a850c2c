/*
 * Starts an empty list that stays invalid until SetValid(true).
 */
#include "model/List.h"

List::List(int32 count)
	:
	BList(count),
	fValid(false)
{
}
