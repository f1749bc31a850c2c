/*
 * Builds a Profile in memory from a ProfileRequest and saves it through the model's classes.
 * Write() checks the request, makes the folders, fills in settings and contacts, saves, and writes
 * the configuration last, so that it names this profile only after a successful save. Generated
 * contacts are computed from their index alone, which is why the profile, AccountsText() and
 * Apply() agree on them without sharing a list.
 */
#include "ProfileMaker.h"

#include "GGDemo.h"

#include "model/Profile.h"
#include "model/ProfileFolder.h"
#include "model/Userlist.h"

#include <AtomicFile.h>
#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>
#include <String.h>

#include <memory>

namespace {

const char* const kFirstNames[] = {
	"Adam", "Agnieszka", "Bartosz", "Beata", "Cezary", "Dorota", "Edward", "Ewa",
	"Grzegorz", "Halina", "Iwona", "Jacek", "Józef", "Katarzyna", "Łucja", "Marek",
	"Małgorzata", "Norbert", "Oliwia", "Paweł", "Renata", "Stanisław", "Tomasz",
	"Urszula", "Wiesław", "Zofia", "Żaneta", "Ścibor",
};
const char* const kSurnames[] = {
	"Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski",
	"Zieliński", "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur",
	"Kwiatkowski", "Krawczyk", "Piotrowski", "Grabowski", "Nowakowski", "Pawłowski",
	"Michalski", "Żak", "Król", "Wróbel", "Jabłoński", "Majewski", "Olszewski",
};
const char* const kDescriptions[] = {
	"Zaraz wracam", "Gotuję obiad", "W pracy", "Na spacerze z psem", "Słucham muzyki",
	"Uczę się do egzaminu", "Żółć i gęślą jaźń", "Piszę kod", "Na zakupach", "Śpię",
};

// Takes arrays only; a pointer does not compile, so a wrong length cannot slip through.
template<typename T, size_t N>
constexpr size_t Count(T (&)[N]) { return N; }

constexpr mode_t kFolderPermissions = 0700;

status_t MakeFolder(const char* path)
{
	// An existing entry is left as it is; the permissions apply only to folders made here.
	if (BEntry(path).Exists())
		return B_OK;
	return create_directory(path, kFolderPermissions);
}

}	// namespace


ProfileMaker::ProfileMaker(const ProfileRequest& request)
	:
	fRequest(request)
{
}


uint32_t
ProfileMaker::ContactUIN(uint32_t index) const
{
	return fRequest.firstContact + index;
}


std::string
ProfileMaker::ContactName(uint32_t index)
{
	return kFirstNames[index % Count(kFirstNames)];
}


// The surname advances once per full round of the 28 first names: index 30 gives first name 30 %
// 28 = 2, Bartosz, and surname 30 / 28 = 1, Kowalski. With 27 surnames the pairs repeat from index
// 756.
std::string
ProfileMaker::ContactSurname(uint32_t index)
{
	return kSurnames[(index / Count(kFirstNames)) % Count(kSurnames)];
}


std::string
ProfileMaker::ContactDescription(uint32_t index)
{
	return kDescriptions[index % Count(kDescriptions)];
}


status_t
ProfileMaker::Check(std::string* why) const
{
	// 64 bits keep the sum from wrapping. With firstContact 2000000 and 3 contacts, end is 2000003
	// and the numbers 2000000 to 2000002 are refused. With no contacts the range is empty and
	// nothing matches.
	uint64_t first = fRequest.firstContact;
	uint64_t end = first + fRequest.contacts;
	if (fRequest.uin >= first && fRequest.uin < end) {
		if (why != nullptr) {
			*why = "the own number " + std::to_string(fRequest.uin)
				+ " is one of the generated contacts (" + std::to_string(first) + " to "
				+ std::to_string(end - 1) + "): choose another --uin or --first-contact";
		}
		return B_BAD_VALUE;
	}
	return B_OK;
}


status_t
ProfileMaker::Write()
{
	status_t status = Check();
	if (status != B_OK)
		return status;
	BPath settings;
	status = find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
	if (status != B_OK)
		return status;
	BPath product(settings.Path(), "OwlTalk");
	if ((status = MakeFolder(product.Path())) != B_OK)
		return status;
	BPath profiles;
	if ((status = GetProfilesFolder(&profiles)) != B_OK)
		return status;
	if ((status = MakeFolder(profiles.Path())) != B_OK)
		return status;

	// IsValidProfileName() gets a pointer and may change the name, so the code below uses this
	// copy and not the request's.
	BString name(fRequest.profileName.c_str());
	if (!IsValidProfileName(&name))
		return B_BAD_VALUE;

	Profile profile;
	profile.SetProfileName(name.String());
	profile.SetUIN(fRequest.uin);
	profile.SetPassword(fRequest.password.c_str());
	profile.SetRememberPassword(true);
	// The list written here is the profile's own: no import at first login.
	profile.SetNeedImport(false);
	profile.SetAutoStatus(fRequest.startStatus);
	profile.SetDescription(fRequest.description.c_str());
	profile.SetServerHost(fRequest.serverHost.c_str());
	profile.SetServerPort(fRequest.serverPort);
	profile.SetTLSMode(Profile::kTLSOff);
	profile.SetRect(BRect(80, 60, 340, 660));

	Userlist* list = profile.GetUserlist();
	if (fRequest.demoContacts) {
		// Taken from the demo's own table, so the numbers match the accounts GGDemo::SetUp()
		// creates.
		for (const GGDemo::Contact& contact : GGDemo::kContacts) {
			BString display(contact.name);
			list->Add(contact.uin, contact.name, contact.surname, "", display.String(), "",
				"");
		}
	}
	for (uint32_t i = 0; i < fRequest.contacts; i++) {
		std::string first = ContactName(i);
		std::string last = ContactSurname(i);
		BString display;
		// The 1-based number keeps display names distinct when name pairs repeat: index 0 is "Adam
		// Nowak 1", index 756 "Adam Nowak 757".
		display << first.c_str() << " " << last.c_str() << " " << int32(i + 1);
		list->Add(ContactUIN(i), first.c_str(), last.c_str(), "", display.String(), "", "");
	}
	list->SetValid(true);
	if ((status = profile.Save()) != B_OK)
		return status;

	if (fRequest.writeConfiguration)
		return WriteConfiguration(name.String(), fRequest.hideAtStart);
	return B_OK;
}


// Finds and makes the folder itself, since it is public and static and may be called without
// Write().
status_t
ProfileMaker::WriteConfiguration(const char* lastProfile, bool hideAtStart)
{
	BPath settings;
	status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
	if (status != B_OK)
		return status;
	BPath product(settings.Path(), "OwlTalk");
	if ((status = MakeFolder(product.Path())) != B_OK)
		return status;

	// The fields in the order OwlTalk writes them itself.
	BMessage configuration(0);
	configuration.AddBool("iFirstRun", false);
	configuration.AddBool("iHideAtStart", hideAtStart);
	configuration.AddString("iLastProfile", lastProfile);

	BPath path(product.Path(), "Config");
	BAtomicFile file(path.Path());
	if ((status = file.InitCheck()) != B_OK)
		return status;
	// Commit() is reached only with the whole message written; a failed Flatten() discards the
	// file and returns its own error.
	if ((status = configuration.Flatten(&file)) != B_OK) {
		file.Discard();
		return status;
	}
	return file.Commit();
}


std::string
ProfileMaker::AccountsText() const
{
	std::string text = "# written by owltalk-makeprofile\n";
	text += "account " + std::to_string(fRequest.uin) + " " + fRequest.password + "\n";
	// Asking for more online contacts than were generated gives just the generated ones: online 10
	// with contacts 3 yields 3. Otherwise the server would get accounts that are not on the
	// profile's list.
	uint32_t online = std::min(fRequest.online, fRequest.contacts);
	for (uint32_t i = 0; i < online; i++) {
		std::string uin = std::to_string(ContactUIN(i));
		// Generated contacts cannot log in: their password is their number.
		text += "account " + uin + " " + uin + "\n";
		// The description goes last because it may contain spaces. Index 0 with the default
		// numbers gives "presence 2000000 available Zaraz wracam".
		text += "presence " + uin + " available " + ContactDescription(i) + "\n";
	}
	return text;
}


// Keep in step with AccountsText(): the same accounts, the same limit on online contacts and the
// same descriptions.
void
ProfileMaker::Apply(GGTestServer& server) const
{
	server.AddAccount(fRequest.uin, fRequest.password);
	uint32_t online = std::min(fRequest.online, fRequest.contacts);
	for (uint32_t i = 0; i < online; i++) {
		server.AddAccount(ContactUIN(i), std::to_string(ContactUIN(i)));
		server.SetPresence(ContactUIN(i), 4 /* GG_STATUS_AVAIL_DESCR */,
			ContactDescription(i));
	}
}
