/*
 * Holds typed resources in memory, read from a bare archive or from a section of an ELF
 * executable, and writes them back as an archive. SetTo() looks at the first four bytes to choose:
 * ElfReader cuts the section out, or the whole input is taken, and _ReadArchive() turns the bytes
 * into fEntries. Lookups search that list and hand out pointers into it, so these last only while
 * the entries stay unchanged. Each change of content also takes a new serial number. AddResource()
 * alters only the memory; WriteArchive() has to be called to keep the result.
 */
#include "Resources.h"

#include <DataIO.h>
#include <File.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <set>
#include <utility>


// The archive, all integers little-endian:
//   "OTRS", uint32 version (1), uint32 count,
//   count entries of 24 bytes: uint32 type, int32 id, uint32 name offset,
//     uint32 name length, uint32 data offset, uint32 data length,
//   then the names (no terminating NUL) and the data, at the offsets given
//   from the start of the archive.

namespace {

constexpr char kArchiveMagic[4] = {'O', 'T', 'R', 'S'};
constexpr uint32 kArchiveVersion = 1;
constexpr size_t kArchiveHeaderSize = 12;
constexpr size_t kArchiveEntrySize = 24;
constexpr size_t kMaxNameLength = 255;

// No archive the program carries comes near this; a larger section is
// taken for damage rather than read into memory.
constexpr uint64 kMaxArchiveSize = 64 * 1024 * 1024;

// Executables have a few dozen sections; a table claiming more than this is
// taken for damage rather than walked.
constexpr uint64 kMaxSections = 65536;

constexpr uint32 kSectionTypeProgramBits = 1;
constexpr uint16 kExtendedSectionIndex = 0xffff;


uint32
read_le32(const char* bytes)
{
	// Plain char may be signed, and a byte such as 0x80 would then spread its sign into the higher
	// bits. Building the value by shifts gives the same result on any host byte order.
	const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
	return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
}


void
append_le32(std::vector<char>& out, uint32 value)
{
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(char((value >> shift) & 0xff));
}


// Reads the headers of an ELF file through ReadAt, every read checked
// against the file's size.
class ElfReader {
public:
	ElfReader(BPositionIO* data, uint64 fileSize)
		:
		fData(data),
		fFileSize(fileSize)
	{
	}

	// B_OK and the section's bytes; B_OK and an empty result when the file
	// is a valid ELF without the section; B_BAD_DATA when it is damaged.
	status_t ReadSection(const char* sectionName, std::vector<char>* sectionData, bool* found);

private:
	struct SectionHeader {
		uint32 name;
		uint32 type;
		uint64 offset;
		uint64 size;
		uint32 link;
	};

	bool _Read(uint64 offset, void* buffer, size_t size);
	bool _ReadUnsigned(uint64 offset, size_t size, uint64* value);
	bool _ReadSectionHeader(uint64 index, SectionHeader* header);

	BPositionIO* fData;
	uint64 fFileSize;
	// ReadSection() fills in these four from the ELF header. _ReadUnsigned() needs the byte order,
	// and _ReadSectionHeader() needs all of them.
	bool fIs64 = false;
	bool fBigEndian = false;
	uint64 fSectionTableOffset = 0;
	uint64 fSectionHeaderSize = 0;
};


bool
ElfReader::_Read(uint64 offset, void* buffer, size_t size)
{
	// Subtracting rather than adding avoids overflow: in a 100-byte file, offset 90 leaves 10, so
	// a size of 20 fails.
	if (offset > fFileSize || size > fFileSize - offset)
		return false;
	char* out = static_cast<char*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t result = fData->ReadAt(off_t(offset + done), out + done, size - done);
		if (result <= 0)
			return false;
		done += size_t(result);
	}
	return true;
}


bool
ElfReader::_ReadUnsigned(uint64 offset, size_t size, uint64* value)
{
	unsigned char bytes[8];
	if (size > sizeof(bytes) || !_Read(offset, bytes, size))
		return false;
	*value = 0;
	for (size_t i = 0; i < size; i++) {
		// Goes from the most significant byte down. Little-endian bytes 34 12 are taken at index
		// 1, then 0, giving 0x1234.
		size_t index = fBigEndian ? i : size - 1 - i;
		*value = *value << 8 | bytes[index];
	}
	return true;
}


bool
ElfReader::_ReadSectionHeader(uint64 index, SectionHeader* header)
{
	uint64 base = fSectionTableOffset + index * fSectionHeaderSize;
	// With a word of 8, offset, size and link lie at 24, 32 and 40 from base; with 4, at 16, 20
	// and 24.
	size_t word = fIs64 ? 8 : 4;
	uint64 name, type, offset, size, link;
	// Fields: name, type, flags, address, offset, size, link.
	if (!_ReadUnsigned(base, 4, &name) || !_ReadUnsigned(base + 4, 4, &type)
		|| !_ReadUnsigned(base + 8 + 2 * word, word, &offset)
		|| !_ReadUnsigned(base + 8 + 3 * word, word, &size)
		|| !_ReadUnsigned(base + 8 + 4 * word, 4, &link))
		return false;
	*header = {uint32(name), uint32(type), offset, size, uint32(link)};
	return true;
}


status_t
ElfReader::ReadSection(const char* sectionName, std::vector<char>* sectionData, bool* found)
{
	*found = false;
	unsigned char ident[16];
	if (!_Read(0, ident, sizeof(ident)))
		return B_BAD_DATA;
	// Byte 4 tells 32-bit (1) from 64-bit (2), byte 5 little-endian (1) from big-endian (2). The
	// magic itself was compared in BResources::SetTo().
	if (ident[4] != 1 && ident[4] != 2)
		return B_BAD_DATA;
	if (ident[5] != 1 && ident[5] != 2)
		return B_BAD_DATA;
	fIs64 = ident[4] == 2;
	fBigEndian = ident[5] == 2;

	// e_shoff, then (after e_flags, e_ehsize, e_phentsize and e_phnum)
	// e_shentsize, e_shnum and e_shstrndx.
	uint64 tableOffset, headerSize, count, stringIndex;
	uint64 tableField = fIs64 ? 0x28 : 0x20;
	size_t word = fIs64 ? 8 : 4;
	// The four fields skipped take 4 + 2 + 2 + 2 = 10 bytes, which puts e_shentsize at 58 in a
	// 64-bit file and at 46 in a 32-bit one.
	uint64 sizeField = tableField + word + 10;
	if (!_ReadUnsigned(tableField, word, &tableOffset)
		|| !_ReadUnsigned(sizeField, 2, &headerSize)
		|| !_ReadUnsigned(sizeField + 2, 2, &count)
		|| !_ReadUnsigned(sizeField + 4, 2, &stringIndex))
		return B_BAD_DATA;
	if (tableOffset == 0)
		return B_OK;	// no section headers at all
	uint64 minimumHeaderSize = fIs64 ? 64 : 40;
	if (headerSize < minimumHeaderSize || tableOffset > fFileSize)
		return B_BAD_DATA;
	fSectionTableOffset = tableOffset;
	fSectionHeaderSize = headerSize;

	// Files with very many sections keep the real count and the index of
	// the name table in the first section header.
	SectionHeader first;
	if (!_ReadSectionHeader(0, &first))
		return B_BAD_DATA;
	if (count == 0)
		count = first.size;
	if (stringIndex == kExtendedSectionIndex)
		stringIndex = first.link;
	// Dividing keeps a huge count from overflowing a product; headerSize can't be 0 after the
	// minimum check.
	if (count > kMaxSections || count > (fFileSize - tableOffset) / headerSize
		|| stringIndex >= count)
		return B_BAD_DATA;

	SectionHeader names;
	if (!_ReadSectionHeader(stringIndex, &names))
		return B_BAD_DATA;
	if (names.offset > fFileSize || names.size > fFileSize - names.offset)
		return B_BAD_DATA;

	size_t nameLength = std::strlen(sectionName);
	// One byte more than the name, so that the NUL is compared as well and a longer name with the
	// same beginning doesn't match.
	std::vector<char> candidate(nameLength + 1);
	// Index 0 is the reserved first header, never a real section.
	for (uint64 index = 1; index < count; index++) {
		SectionHeader header;
		if (!_ReadSectionHeader(index, &header))
			return B_BAD_DATA;
		if (header.type != kSectionTypeProgramBits)
			continue;
		// A name that would run past the table can't match, so the section is passed over instead
		// of failing the file.
		if (header.name > names.size || nameLength + 1 > names.size - header.name)
			continue;
		if (!_Read(names.offset + header.name, candidate.data(), nameLength + 1))
			return B_BAD_DATA;
		if (std::memcmp(candidate.data(), sectionName, nameLength + 1) != 0)
			continue;

		// Checked before resize(), so a damaged size can't ask for a huge allocation.
		if (header.offset > fFileSize || header.size > fFileSize - header.offset
			|| header.size > kMaxArchiveSize)
			return B_BAD_DATA;
		sectionData->resize(size_t(header.size));
		if (!_Read(header.offset, sectionData->data(), size_t(header.size)))
			return B_BAD_DATA;
		*found = true;
		return B_OK;
	}
	return B_OK;
}

}	// namespace


BResources::BResources()
	:
	fStatus(B_NO_INIT)
{
	_ContentChanged();
}


BResources::BResources(BFile* file, bool clobber)
	:
	fStatus(B_NO_INIT)
{
	_ContentChanged();
	SetTo(file, clobber);
}


void
BResources::_ContentChanged()
{
	// One counter serves the whole process, so no number is handed out twice. Relaxed order is
	// enough, as only distinct numbers matter.
	static std::atomic<uint64> sNextSerial{1};
	fContentSerial = sNextSerial.fetch_add(1, std::memory_order_relaxed);
}


BResources::~BResources() = default;


status_t
BResources::SetTo(BFile* file, bool clobber)
{
	return SetTo(static_cast<BPositionIO*>(file), clobber);
}


status_t
BResources::SetTo(BPositionIO* data, bool clobber)
{
	Unset();
	if (data == nullptr)
		return fStatus = B_BAD_VALUE;
	off_t size = 0;
	status_t status = data->GetSize(&size);
	if (status != B_OK)
		return fStatus = status;
	// clobber starts with an empty list without looking at the content, though the size call must
	// still succeed.
	if (clobber)
		return fStatus = B_OK;

	char magic[4];
	if (size < off_t(sizeof(magic)) || data->ReadAt(0, magic, sizeof(magic)) != 4)
		return fStatus = B_BAD_TYPE;

	std::vector<char> archive;
	if (std::memcmp(magic, "\x7f" "ELF", 4) == 0) {
		ElfReader reader(data, uint64(size));
		bool found = false;
		status = reader.ReadSection(kSectionName, &archive, &found);
		// An ELF file without the section counts as success with no entries.
		if (status != B_OK || !found)
			return fStatus = status;
	} else if (std::memcmp(magic, kArchiveMagic, 4) == 0) {
		if (uint64(size) > kMaxArchiveSize)
			return fStatus = B_BAD_DATA;
		archive.resize(size_t(size));
		size_t done = 0;
		while (done < archive.size()) {
			ssize_t result = data->ReadAt(off_t(done), archive.data() + done,
				archive.size() - done);
			if (result <= 0)
				return fStatus = B_IO_ERROR;
			done += size_t(result);
		}
	} else {
		return fStatus = B_BAD_TYPE;
	}

	status = _ReadArchive(archive);
	if (status != B_OK)
		fEntries.clear();
	_ContentChanged();
	return fStatus = status;
}


void
BResources::Unset()
{
	fEntries.clear();
	fStatus = B_NO_INIT;
	_ContentChanged();
}


status_t
BResources::_ReadArchive(const std::vector<char>& bytes)
{
	if (bytes.size() < kArchiveHeaderSize || std::memcmp(bytes.data(), kArchiveMagic, 4) != 0
		|| read_le32(bytes.data() + 4) != kArchiveVersion)
		return B_BAD_DATA;
	uint64 count = read_le32(bytes.data() + 8);
	// Bounds the reserve() below by real bytes: an archive of 60 bytes has room for (60 - 12) / 24
	// = 2 entries.
	if (count > (bytes.size() - kArchiveHeaderSize) / kArchiveEntrySize)
		return B_BAD_DATA;

	std::vector<Entry> entries;
	entries.reserve(size_t(count));
	std::set<std::pair<type_code, int32>> ids;
	std::set<std::pair<type_code, std::string>> names;
	for (uint64 i = 0; i < count; i++) {
		const char* header = bytes.data() + kArchiveHeaderSize + i * kArchiveEntrySize;
		// Kept in 64 bits so that offset plus length, both up to 32 bits, can't wrap in the check
		// below.
		uint64 nameOffset = read_le32(header + 8);
		uint64 nameLength = read_le32(header + 12);
		uint64 dataOffset = read_le32(header + 16);
		uint64 dataLength = read_le32(header + 20);
		if (nameLength > kMaxNameLength || nameOffset + nameLength > bytes.size()
			|| dataOffset + dataLength > bytes.size())
			return B_BAD_DATA;
		Entry entry;
		entry.type = read_le32(header);
		entry.id = int32(read_le32(header + 4));
		entry.name.assign(bytes.data() + nameOffset, size_t(nameLength));
		// A NUL inside would cut the name short for callers, who get it through c_str().
		if (entry.name.find('\0') != std::string::npos)
			return B_BAD_DATA;
		// Within a type, an id or a non-empty name may occur once, or a lookup would be ambiguous.
		// Any number of entries may be unnamed.
		if (!ids.insert({entry.type, entry.id}).second
			|| (!entry.name.empty() && !names.insert({entry.type, entry.name}).second))
			return B_BAD_DATA;
		entry.data.assign(bytes.data() + dataOffset, bytes.data() + dataOffset + dataLength);
		entries.push_back(std::move(entry));
	}
	fEntries = std::move(entries);
	return B_OK;
}


const BResources::Entry*
BResources::_Find(type_code type, int32 id) const
{
	for (const Entry& entry : fEntries) {
		if (entry.type == type && entry.id == id)
			return &entry;
	}
	return nullptr;
}


const BResources::Entry*
BResources::_Find(type_code type, const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Entry& entry : fEntries) {
		if (entry.type == type && !entry.name.empty() && entry.name == name)
			return &entry;
	}
	return nullptr;
}


const void*
BResources::LoadResource(type_code type, int32 id, size_t* outSize)
{
	const Entry* entry = _Find(type, id);
	if (outSize != nullptr)
		*outSize = entry != nullptr ? entry->data.size() : 0;
	// The data stays owned by this object. An empty resource may also give a null pointer;
	// HasResource() tells it from a missing one.
	return entry != nullptr ? entry->data.data() : nullptr;
}


const void*
BResources::LoadResource(type_code type, const char* name, size_t* outSize)
{
	const Entry* entry = _Find(type, name);
	if (outSize != nullptr)
		*outSize = entry != nullptr ? entry->data.size() : 0;
	return entry != nullptr ? entry->data.data() : nullptr;
}


bool
BResources::HasResource(type_code type, int32 id)
{
	return _Find(type, id) != nullptr;
}


bool
BResources::HasResource(type_code type, const char* name)
{
	return _Find(type, name) != nullptr;
}


// Indexes follow the order of reading or adding; counting up from 0 until false comes back visits
// each entry. Output pointers may be null, and the name points into the entry.
bool
BResources::GetResourceInfo(int32 index, type_code* typeFound, int32* idFound,
	const char** nameFound, size_t* lengthFound)
{
	if (index < 0 || size_t(index) >= fEntries.size())
		return false;
	const Entry& entry = fEntries[size_t(index)];
	if (typeFound != nullptr)
		*typeFound = entry.type;
	if (idFound != nullptr)
		*idFound = entry.id;
	if (nameFound != nullptr)
		*nameFound = entry.name.c_str();
	if (lengthFound != nullptr)
		*lengthFound = entry.data.size();
	return true;
}


status_t
BResources::AddResource(type_code type, int32 id, const void* data, size_t length,
	const char* name)
{
	// Null data is fine with length 0. The upper limit comes from the archive's 32-bit length
	// field.
	if ((data == nullptr && length != 0) || length > std::numeric_limits<uint32>::max())
		return B_BAD_VALUE;
	size_t nameLength = name != nullptr ? std::strlen(name) : 0;
	if (nameLength > kMaxNameLength)
		return B_BAD_VALUE;
	// An existing id or name is refused, not replaced, the same uniqueness _ReadArchive() insists
	// on.
	if (_Find(type, id) != nullptr || (nameLength > 0 && _Find(type, name) != nullptr))
		return B_BAD_VALUE;
	Entry entry;
	entry.type = type;
	entry.id = id;
	if (name != nullptr)
		entry.name = name;
	const char* bytes = static_cast<const char*>(data);
	entry.data.assign(bytes, bytes + length);
	fEntries.push_back(std::move(entry));
	_ContentChanged();
	return B_OK;
}


status_t
BResources::WriteArchive(BDataIO* destination) const
{
	if (destination == nullptr)
		return B_BAD_VALUE;
	// Summed in 64 bits and checked before the 32-bit offsets are built, so those can't wrap.
	uint64 total = kArchiveHeaderSize + fEntries.size() * kArchiveEntrySize;
	for (const Entry& entry : fEntries)
		total += entry.name.size() + entry.data.size();
	if (total > kMaxArchiveSize)
		return B_BAD_VALUE;

	std::vector<char> out(kArchiveMagic, kArchiveMagic + 4);
	append_le32(out, kArchiveVersion);
	append_le32(out, uint32(fEntries.size()));
	// One entry named "ab" with 3 data bytes: the name starts at 12 + 24 = 36, the data at 38, and
	// the archive ends at 41.
	uint32 offset = uint32(kArchiveHeaderSize + fEntries.size() * kArchiveEntrySize);
	for (const Entry& entry : fEntries) {
		append_le32(out, entry.type);
		append_le32(out, uint32(entry.id));
		append_le32(out, offset);
		append_le32(out, uint32(entry.name.size()));
		offset += uint32(entry.name.size());
		append_le32(out, offset);
		append_le32(out, uint32(entry.data.size()));
		offset += uint32(entry.data.size());
	}
	// Must keep the order of the loop above, name before data, or the offsets already written
	// would point elsewhere.
	for (const Entry& entry : fEntries) {
		out.insert(out.end(), entry.name.begin(), entry.name.end());
		out.insert(out.end(), entry.data.begin(), entry.data.end());
	}
	return destination->WriteExactly(out.data(), out.size());
}
