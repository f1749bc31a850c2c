// A replicant object that someone else put where the tray host must not
// look: it says so on standard error the moment it is loaded, so a test
// sees any load of it, whatever comes after.

#include <cstdio>

namespace {

__attribute__((constructor)) void Loaded()
{
	std::fprintf(stderr, "tray test: the planted object was loaded\n");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* instantiate_deskbar_item()
{
	return nullptr;
}
