#pragma once

// BPasswordKey: one password as the key store keeps it: the identifier it
// is found by (for OwlTalk, the profile's name), a secondary identifier
// kept beside it (the profile's number), the label the user sees in the
// keyring's own program, and the password. A plain value.

#include <String.h>

class BPasswordKey {
public:
	BPasswordKey() = default;
	BPasswordKey(const char* password, const char* identifier,
		const char* secondaryIdentifier, const char* label);

	void SetPassword(const char* password) { fPassword.SetTo(password); }
	const char* Password() const { return fPassword.String(); }
	void SetIdentifier(const char* identifier) { fIdentifier.SetTo(identifier); }
	const char* Identifier() const { return fIdentifier.String(); }
	void SetSecondaryIdentifier(const char* identifier) { fSecondaryIdentifier.SetTo(identifier); }
	const char* SecondaryIdentifier() const { return fSecondaryIdentifier.String(); }
	void SetLabel(const char* label) { fLabel.SetTo(label); }
	const char* Label() const { return fLabel.String(); }

private:
	BString fPassword;
	BString fIdentifier;
	BString fSecondaryIdentifier;
	BString fLabel;
};
