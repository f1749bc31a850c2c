/*
 * Builds a password key by handing its four strings to BString members.
 */
#include "PasswordKey.h"


BPasswordKey::BPasswordKey(const char* password, const char* identifier,
	const char* secondaryIdentifier, const char* label)
	:
	fPassword(password),
	fIdentifier(identifier),
	fSecondaryIdentifier(secondaryIdentifier),
	fLabel(label)
{
}
