#pragma once

// BResources: the named, typed pieces of data carried by a program file.
//
// OwlTalk keeps its resources in an archive stored as the ELF section
// ".owltalk.resources" of the executable itself (resources/README.md
// describes the archive's bytes). SetTo() reads that section from any ELF
// file that has one, or a bare archive file, and keeps a copy: the data that
// LoadResource() hands out belongs to the resource set and stays valid until
// the set is unset, set to another file or destroyed; nobody frees it. The
// file object may go away after SetTo().
//
// Anything malformed (a truncated file, section headers or a section that
// point outside the file, an archive whose counts or offsets do not fit) is
// refused as a whole: the set is then empty and lookups return null. The
// file is never written.
//
// Not thread-safe: one thread sets it up, after which lookups may be made
// from the thread that owns it.

#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

class BDataIO;
class BFile;
class BPositionIO;


class BResources {
public:
	// The ELF section that carries the archive.
	static constexpr const char* kSectionName = ".owltalk.resources";

	BResources();
	explicit BResources(BFile* file, bool clobber = false);
	~BResources();

	BResources(const BResources&) = delete;
	BResources& operator=(const BResources&) = delete;

	// Binds the set to the file and reads its resources. A valid ELF file
	// without the section gives an empty set and B_OK; a file that is
	// neither ELF nor an archive gives B_BAD_TYPE, a damaged one B_BAD_DATA.
	// With clobber the existing resources are ignored and the set starts
	// empty (the file is still not written).
	status_t SetTo(BFile* file, bool clobber = false);
	// The same for any byte source.
	status_t SetTo(BPositionIO* data, bool clobber = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	// The data of the resource with this type and id or name, or null (with
	// *outSize 0) when there is none. outSize may be null.
	const void* LoadResource(type_code type, int32 id, size_t* outSize);
	const void* LoadResource(type_code type, const char* name, size_t* outSize);
	bool HasResource(type_code type, int32 id);
	bool HasResource(type_code type, const char* name);

	// Resources in archive order, for tools; false past the end. Any output
	// pointer may be null.
	bool GetResourceInfo(int32 index, type_code* typeFound, int32* idFound,
		const char** nameFound, size_t* lengthFound);

	// Adds a resource to the set in memory (used by the tool that builds
	// the archive); a second resource with the same type and id, or the
	// same type and name, is refused with B_BAD_VALUE.
	status_t AddResource(type_code type, int32 id, const void* data, size_t length,
		const char* name = nullptr);

	// A number that changes whenever what the set holds changes (SetTo,
	// Unset, AddResource); no two states of any sets in the process share
	// one. Lets callers keep what they made from a resource.
	uint64 ContentSerial() const { return fContentSerial; }

	// Writes the set as an archive, the bytes the section carries.
	[[nodiscard]] status_t WriteArchive(BDataIO* destination) const;

private:
	struct Entry {
		type_code type;
		int32 id;
		std::string name;
		std::vector<char> data;
	};

	const Entry* _Find(type_code type, int32 id) const;
	const Entry* _Find(type_code type, const char* name) const;
	status_t _ReadArchive(const std::vector<char>& bytes);
	void _ContentChanged();

	status_t fStatus;
	std::vector<Entry> fEntries;
	uint64 fContentSerial = 0;
};
