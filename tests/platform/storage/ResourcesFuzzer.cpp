// Feeds arbitrary bytes to BResources as a program file and reads back
// whatever it accepts.

#include <Resources.h>

#include <DataIO.h>

#include <cstddef>
#include <cstdint>
#include <cstring>


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	BMemoryIO data(bytes, size);
	BResources resources;
	if (resources.SetTo(&data, false) != B_OK)
		return 0;
	type_code type;
	int32 id;
	const char* name;
	size_t length;
	for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &length); i++) {
		size_t loaded = 0;
		const void* byName = resources.LoadResource(type, name, &loaded);
		const void* byId = resources.LoadResource(type, id, &loaded);
		if (byId != nullptr && loaded > 0) {
			volatile char sink = static_cast<const char*>(byId)[loaded - 1];
			(void)sink;
		}
		(void)byName;
	}
	return 0;
}
