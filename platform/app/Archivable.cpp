/*
 * Records an object's class name in its archive and checks it again before an object is rebuilt;
 * both sides go through the same search of the "class" field.
 */
#include <Archivable.h>

#include <Message.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

namespace {

std::string DemangledName(const std::type_info& type)
{
	int status = 0;
	// The demangler allocates the name with malloc, hence free below; if it fails, the mangled
	// name serves.
	char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
	std::string result = (status == 0 && name != nullptr) ? name : type.name();
	std::free(name);
	return result;
}

bool HasClassName(const BMessage* archive, const char* className)
{
	const char* name = nullptr;
	for (int32 i = 0; archive->FindString("class", i, &name) == B_OK; i++) {
		if (std::strcmp(name, className) == 0)
			return true;
	}
	return false;
}

}  // namespace

BArchivable::BArchivable() = default;

BArchivable::BArchivable(BMessage*)
{
}

BArchivable::~BArchivable() = default;

status_t BArchivable::Archive(BMessage* into, bool) const
{
	if (into == nullptr)
		return B_BAD_VALUE;
	// On a polymorphic object typeid gives the dynamic type, so a subclass calling this base
	// method still records its own name.
	std::string name = DemangledName(typeid(*this));
	if (HasClassName(into, name.c_str()))
		return B_OK;
	return into->AddString("class", name.c_str());
}

BArchivable* BArchivable::Instantiate(BMessage*)
{
	return nullptr;
}

bool validate_instantiation(BMessage* archive, const char* className)
{
	return archive != nullptr && className != nullptr && HasClassName(archive, className);
}
