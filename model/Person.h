#pragma once

// Person: one entry of a profile's contact list: what the user keeps about a
// Gadu-Gadu contact and the presence the server last reported for it.
//
// A plain record that owns its texts. It has no lock: every thread that
// reads or changes a record in a profile's list holds that list's
// contact-list lock (Userlist::Lock()). The Userlist that holds a record
// decides when it is destroyed.

#include <String.h>
#include <SupportDefs.h>

#include <netinet/in.h>

class Person {
public:
	Person();

	// Text setters copy; a null pointer leaves the field as it was.
	void SetName(const char* name);
	void SetSurname(const char* surname);
	void SetNick(const char* nick);
	void SetDisplay(const char* display);
	void SetMobile(const char* mobile);
	void SetEmail(const char* email);
	void SetDescription(const char* description);
	void SetLastDescription(const char* description);

	// Never null; valid until the same field is set again.
	const char* GetName() const { return fName.String(); }
	const char* GetSurname() const { return fSurname.String(); }
	const char* GetNick() const { return fNick.String(); }
	const char* GetDisplay() const { return fDisplay.String(); }
	const char* GetMobile() const { return fMobile.String(); }
	const char* GetEmail() const { return fEmail.String(); }
	const char* GetDescription() const { return fDescription.String(); }
	const char* GetLastDescription() const { return fLastDescription.String(); }

	void SetUIN(uint32 uin) { fUIN = uin; }
	uint32 GetUIN() const { return fUIN; }
	void SetStatus(int status) { fStatus = status; }
	int32 GetStatus() const { return fStatus; }
	void SetIP(in_addr address) { fIP = address; }
	in_addr GetIP() const { return fIP; }
	void SetPort(uint16 port) { fPort = port; }
	uint16 GetPort() const { return fPort; }
	void SetProtocol(int protocol) { fProtocol = protocol; }
	int32 GetProtocol() const { return fProtocol; }
	void SetLastSeen(long lastSeen) { fLastSeen = static_cast<int32>(lastSeen); }
	int32 GetLastSeen() const { return fLastSeen; }
	void SetLastIP(in_addr address) { fLastIP = address; }
	in_addr GetLastIP() const { return fLastIP; }
	void SetLastPort(uint16 port) { fLastPort = port; }
	uint16 GetLastPort() const { return fLastPort; }

private:
	BString fName;
	BString fSurname;
	BString fNick;
	BString fDisplay;
	BString fMobile;
	BString fEmail;
	uint32 fUIN;
	int32 fStatus;
	BString fDescription;
	in_addr fIP;
	uint16 fPort;
	int32 fProtocol;
	int32 fLastSeen;
	BString fLastDescription;
	in_addr fLastIP;
	uint16 fLastPort;
};
