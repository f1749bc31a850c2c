// Feeds arbitrary bytes to the contact list reader (as the contents of a
// "Userlist" file) and to Set (as the server's list text), then walks and
// dumps what they made; the dump must read back as the same contacts.

#include "model/Person.h"
#include "model/Userlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// Set() writes a trace line on every call. Send the program's stdio
	// stderr away; libFuzzer and the sanitizers keep the real one.
	if (FILE* sink = fopen("/dev/null", "w"))
		stderr = sink;
	return 0;
}

namespace {

void Walk(Userlist& userlist)
{
	List* list = userlist.GetList();
	size_t total = 0;
	for (int32 i = 0; i < list->CountItems(); i++) {
		Person* contact = static_cast<Person*>(list->ItemAt(i));
		total += strlen(contact->GetName()) + strlen(contact->GetSurname())
			+ strlen(contact->GetNick()) + strlen(contact->GetDisplay())
			+ strlen(contact->GetMobile()) + strlen(contact->GetEmail());
		if (contact->GetStatus() != 1)
			abort();
		if (contact->GetUIN() != 0 && userlist.Find(contact->GetUIN()) == nullptr)
			abort();
	}
	char* dump = userlist.Dump();
	if (dump == nullptr || strlen(dump) < total)
		abort();
	// Whatever the fields hold, the written form reads back as the same
	// contacts: read again, they write exactly the same text.
	Userlist again;
	again.AddFromFileText(dump, strlen(dump));
	if (again.GetList()->CountItems() != list->CountItems())
		abort();
	char* second = again.Dump();
	if (second == nullptr || strcmp(second, dump) != 0)
		abort();
	free(second);
	free(dump);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	const char* text = reinterpret_cast<const char*>(bytes);

	Userlist fromFile;
	fromFile.AddFromFileText(text, size);
	Walk(fromFile);

	Userlist fromServer;
	std::string serverText(text, size);
	fromServer.Set(serverText.c_str());
	Walk(fromServer);
	return 0;
}
