#include <Resources.h>

#include "TemporaryFolder.h"

#include <DataIO.h>
#include <File.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr type_code kBitmapType = 0x42424d50;	// 'BBMP'
constexpr type_code kOtherType = 0x43535452;	// 'CSTR'

using Bytes = std::vector<char>;


Bytes
sample_archive()
{
	BResources resources;
	EXPECT_EQ(resources.AddResource(kBitmapType, 0, "first", 5, "online"), B_OK);
	EXPECT_EQ(resources.AddResource(kBitmapType, 1, "second!", 7, "busy"), B_OK);
	EXPECT_EQ(resources.AddResource(kOtherType, 0, "other", 5, "online"), B_OK);
	EXPECT_EQ(resources.AddResource(kBitmapType, 7, "", 0, nullptr), B_OK);
	BMallocIO out;
	EXPECT_EQ(resources.WriteArchive(&out), B_OK);
	const char* data = static_cast<const char*>(out.Buffer());
	return Bytes(data, data + out.BufferLength());
}


// A small but valid ELF file with section headers only: the null section,
// the section name table and, unless sectionName is empty, one PROGBITS
// section with the given name and bytes.
struct ElfImage {
	Bytes bytes;
	size_t sectionHeaderTable;	// offset of the section header table
	size_t sectionHeaderSize;
	size_t payloadOffset;		// offset of the section's bytes
	bool is64;
	bool bigEndian;

	void Put(size_t offset, uint64 value, size_t size)
	{
		for (size_t i = 0; i < size; i++) {
			size_t shift = bigEndian ? (size - 1 - i) * 8 : i * 8;
			bytes[offset + i] = char((value >> shift) & 0xff);
		}
	}

	size_t Word() const { return is64 ? 8 : 4; }

	// Offsets of fields in the ELF header and in section header `index`.
	size_t SectionTableField() const { return is64 ? 0x28 : 0x20; }
	size_t HeaderSizeField() const { return SectionTableField() + Word() + 6; }
	size_t CountField() const { return SectionTableField() + Word() + 8; }
	size_t NamesIndexField() const { return SectionTableField() + Word() + 10; }
	size_t SectionField(int index, int field) const
	{
		// field: 0 name, 1 type, 4 offset, 5 size
		size_t base = sectionHeaderTable + index * sectionHeaderSize;
		switch (field) {
			case 0: return base;
			case 1: return base + 4;
			case 4: return base + 8 + 2 * Word();
			default: return base + 8 + 3 * Word();
		}
	}
};


ElfImage
make_elf(bool is64, bool bigEndian, const Bytes& payload,
	const std::string& sectionName = BResources::kSectionName)
{
	ElfImage image;
	image.is64 = is64;
	image.bigEndian = bigEndian;
	size_t headerSize = is64 ? 64 : 52;
	image.sectionHeaderSize = is64 ? 64 : 40;

	std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
	bool withSection = !sectionName.empty();
	image.payloadOffset = headerSize;
	size_t namesOffset = image.payloadOffset + (withSection ? payload.size() : 0);
	image.sectionHeaderTable = (namesOffset + names.size() + 7) / 8 * 8;
	int count = withSection ? 3 : 2;
	image.bytes.assign(image.sectionHeaderTable + count * image.sectionHeaderSize, 0);

	const char ident[] = {0x7f, 'E', 'L', 'F', char(is64 ? 2 : 1), char(bigEndian ? 2 : 1), 1};
	std::memcpy(image.bytes.data(), ident, sizeof(ident));
	image.Put(16, 2, 2);	// ET_EXEC
	image.Put(image.SectionTableField(), image.sectionHeaderTable, image.Word());
	image.Put(image.SectionTableField() + image.Word() + 4, headerSize, 2);
	image.Put(image.HeaderSizeField(), image.sectionHeaderSize, 2);
	image.Put(image.CountField(), count, 2);
	image.Put(image.NamesIndexField(), 1, 2);

	if (withSection)
		std::memcpy(image.bytes.data() + image.payloadOffset, payload.data(), payload.size());
	std::memcpy(image.bytes.data() + namesOffset, names.data(), names.size());

	image.Put(image.SectionField(1, 0), 1, 4);
	image.Put(image.SectionField(1, 1), 3, 4);	// SHT_STRTAB
	image.Put(image.SectionField(1, 4), namesOffset, image.Word());
	image.Put(image.SectionField(1, 5), names.size(), image.Word());
	if (withSection) {
		image.Put(image.SectionField(2, 0), 11, 4);
		image.Put(image.SectionField(2, 1), 1, 4);	// SHT_PROGBITS
		image.Put(image.SectionField(2, 4), image.payloadOffset, image.Word());
		image.Put(image.SectionField(2, 5), payload.size(), image.Word());
	}
	return image;
}


status_t
set_to(BResources& resources, const Bytes& bytes)
{
	BMemoryIO data(bytes.data(), bytes.size());
	return resources.SetTo(&data, false);
}


std::string
load_string(BResources& resources, type_code type, const char* name)
{
	size_t size = 12345;
	const void* data = resources.LoadResource(type, name, &size);
	if (data == nullptr) {
		EXPECT_EQ(size, 0u);
		return "<none>";
	}
	return std::string(static_cast<const char*>(data), size);
}


// Lookups on a set that must hold nothing.
void
expect_empty(BResources& resources)
{
	size_t size = 99;
	EXPECT_EQ(resources.LoadResource(kBitmapType, "online", &size), nullptr);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(resources.LoadResource(kBitmapType, int32(0), &size), nullptr);
	EXPECT_FALSE(resources.HasResource(kBitmapType, "busy"));
	EXPECT_FALSE(resources.GetResourceInfo(0, nullptr, nullptr, nullptr, nullptr));
}


void
write_file(const std::string& path, const Bytes& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
}

}	// namespace


TEST(ResourcesTest, Archive_LooksUpByTypeAndNameOrId)
{
	BResources resources;
	ASSERT_EQ(set_to(resources, sample_archive()), B_OK);
	EXPECT_EQ(resources.InitCheck(), B_OK);

	EXPECT_EQ(load_string(resources, kBitmapType, "online"), "first");
	EXPECT_EQ(load_string(resources, kBitmapType, "busy"), "second!");
	EXPECT_EQ(load_string(resources, kOtherType, "online"), "other");
	EXPECT_EQ(load_string(resources, kBitmapType, "Online"), "<none>");
	EXPECT_EQ(load_string(resources, kBitmapType, "onlin"), "<none>");
	EXPECT_EQ(load_string(resources, kBitmapType, ""), "<none>");
	EXPECT_EQ(load_string(resources, kOtherType, "busy"), "<none>");
	EXPECT_EQ(resources.LoadResource(kBitmapType, static_cast<const char*>(nullptr), nullptr),
		nullptr);

	size_t size = 0;
	const void* data = resources.LoadResource(kBitmapType, int32(1), &size);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size), "second!");
	EXPECT_TRUE(resources.HasResource(kBitmapType, int32(7)));
	EXPECT_TRUE(resources.HasResource(kBitmapType, "busy"));
	EXPECT_FALSE(resources.HasResource(kBitmapType, int32(2)));
	EXPECT_FALSE(resources.HasResource(kOtherType, int32(1)));

	type_code type;
	int32 id;
	const char* name;
	ASSERT_TRUE(resources.GetResourceInfo(1, &type, &id, &name, &size));
	EXPECT_EQ(type, kBitmapType);
	EXPECT_EQ(id, 1);
	EXPECT_STREQ(name, "busy");
	EXPECT_EQ(size, 7u);
	EXPECT_FALSE(resources.GetResourceInfo(4, &type, &id, &name, &size));
	EXPECT_FALSE(resources.GetResourceInfo(-1, &type, &id, &name, &size));
}


TEST(ResourcesTest, AddResource_RefusesDuplicatesAndBadArguments)
{
	BResources resources;
	EXPECT_EQ(resources.AddResource(kBitmapType, 3, "a", 1, "logo"), B_OK);
	EXPECT_EQ(resources.AddResource(kBitmapType, 3, "b", 1, "other"), B_BAD_VALUE);
	EXPECT_EQ(resources.AddResource(kBitmapType, 4, "b", 1, "logo"), B_BAD_VALUE);
	EXPECT_EQ(resources.AddResource(kOtherType, 3, "b", 1, "logo"), B_OK);
	EXPECT_EQ(resources.AddResource(kBitmapType, 5, nullptr, 1, "x"), B_BAD_VALUE);
	EXPECT_EQ(resources.AddResource(kBitmapType, 6, "a", 1, std::string(300, 'n').c_str()),
		B_BAD_VALUE);
	EXPECT_EQ(resources.WriteArchive(nullptr), B_BAD_VALUE);
}


TEST(ResourcesTest, Elf_FindsTheSectionInEveryClassAndByteOrder)
{
	const struct {
		bool is64;
		bool bigEndian;
	} kCases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
	for (const auto& testCase : kCases) {
		SCOPED_TRACE(testing::Message() << (testCase.is64 ? "ELF64" : "ELF32")
			<< (testCase.bigEndian ? " big-endian" : " little-endian"));
		ElfImage image = make_elf(testCase.is64, testCase.bigEndian, sample_archive());
		BResources resources;
		ASSERT_EQ(set_to(resources, image.bytes), B_OK);
		EXPECT_EQ(load_string(resources, kBitmapType, "busy"), "second!");
		EXPECT_EQ(load_string(resources, kOtherType, "online"), "other");
	}
}


TEST(ResourcesTest, Elf_WithoutTheSectionHoldsNothing)
{
	for (const char* name : {"", ".owltalk.resource", ".owltalk.resourcesX", ".data"}) {
		SCOPED_TRACE(name);
		ElfImage image = make_elf(true, false, sample_archive(), name);
		BResources resources;
		EXPECT_EQ(set_to(resources, image.bytes), B_OK);
		expect_empty(resources);
	}
}


TEST(ResourcesTest, SetTo_RefusesWhatIsNeitherElfNorArchive)
{
	const Bytes kCases[] = {
		{},
		{'\x7f', 'E', 'L'},
		Bytes(4096, 'x'),
		{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'},
	};
	for (const Bytes& bytes : kCases) {
		BResources resources;
		EXPECT_EQ(set_to(resources, bytes), B_BAD_TYPE);
		EXPECT_EQ(resources.InitCheck(), B_BAD_TYPE);
		expect_empty(resources);
	}
	BResources resources;
	EXPECT_EQ(resources.SetTo(static_cast<BPositionIO*>(nullptr)), B_BAD_VALUE);
	EXPECT_EQ(resources.SetTo(static_cast<BFile*>(nullptr)), B_BAD_VALUE);
	expect_empty(resources);
}


TEST(ResourcesTest, SetTo_AfterAGoodFileAFailureLeavesNothing)
{
	BResources resources;
	ASSERT_EQ(set_to(resources, sample_archive()), B_OK);
	Bytes damaged = sample_archive();
	damaged[8] = '\x7f';	// count far beyond the bytes
	EXPECT_EQ(set_to(resources, damaged), B_BAD_DATA);
	expect_empty(resources);
}


TEST(ResourcesTest, SetTo_WithClobberStartsEmpty)
{
	BResources resources;
	Bytes archive = sample_archive();
	BMemoryIO data(archive.data(), archive.size());
	EXPECT_EQ(resources.SetTo(&data, true), B_OK);
	expect_empty(resources);
}


// Every way the headers can point outside the file or the archive can
// claim more than it holds: the set refuses it and holds nothing.
TEST(ResourcesTest, DamagedElf_GivesNoResources)
{
	struct Damage {
		const char* what;
		void (*apply)(ElfImage& image);
	};
	const Damage kDamages[] = {
		{"section table beyond the file", [](ElfImage& e) {
			e.Put(e.SectionTableField(), e.bytes.size() + 8, e.Word()); }},
		{"section table offset overflows", [](ElfImage& e) {
			e.Put(e.SectionTableField(), ~uint64(0) >> (e.is64 ? 0 : 32), e.Word()); }},
		{"section header too small", [](ElfImage& e) {
			e.Put(e.HeaderSizeField(), 8, 2); }},
		{"more sections than the file holds", [](ElfImage& e) {
			e.Put(e.CountField(), 0xfff0, 2); }},
		{"name table index out of range", [](ElfImage& e) {
			e.Put(e.NamesIndexField(), 9, 2); }},
		{"section beyond the file", [](ElfImage& e) {
			e.Put(e.SectionField(2, 4), e.bytes.size() + 1, e.Word()); }},
		{"section longer than the file", [](ElfImage& e) {
			e.Put(e.SectionField(2, 5), e.bytes.size(), e.Word()); }},
		{"section size overflows", [](ElfImage& e) {
			e.Put(e.SectionField(2, 5), ~uint64(0) >> (e.is64 ? 0 : 32), e.Word()); }},
		{"name table beyond the file", [](ElfImage& e) {
			e.Put(e.SectionField(1, 4), e.bytes.size() * 2, e.Word()); }},
		{"archive count too large", [](ElfImage& e) {
			e.Put(e.payloadOffset + 8, 0x7fffffff, 4); }},
		{"archive magic wrong", [](ElfImage& e) { e.bytes[e.payloadOffset] = 'X'; }},
		{"archive version unknown", [](ElfImage& e) { e.bytes[e.payloadOffset + 4] = 2; }},
		{"entry data beyond the archive", [](ElfImage& e) {
			e.bytes[e.payloadOffset + 12 + 24 + 16 + 1] = '\x40'; }},
		{"entry name too long", [](ElfImage& e) {
			e.bytes[e.payloadOffset + 12 + 12 + 1] = '\x10'; }},
		{"archive cut short inside the section", [](ElfImage& e) {
			e.Put(e.SectionField(2, 5), 40, e.Word()); }},
	};
	for (bool is64 : {true, false}) {
		for (const Damage& damage : kDamages) {
			SCOPED_TRACE(testing::Message() << (is64 ? "ELF64: " : "ELF32: ") << damage.what);
			ElfImage image = make_elf(is64, false, sample_archive());
			damage.apply(image);
			BResources resources;
			EXPECT_EQ(set_to(resources, image.bytes), B_BAD_DATA);
			expect_empty(resources);
		}
	}
}


TEST(ResourcesTest, DamagedElf_TruncatedAnywhereGivesNoResources)
{
	ElfImage image = make_elf(true, false, sample_archive());
	for (size_t length = 0; length < image.bytes.size(); length++) {
		SCOPED_TRACE(length);
		Bytes truncated(image.bytes.begin(), image.bytes.begin() + length);
		BResources resources;
		EXPECT_NE(set_to(resources, truncated), B_OK);
		expect_empty(resources);
	}
}


// Flipping any one byte either leaves a readable set or none, and never
// reads out of bounds (the sanitizer build checks that).
TEST(ResourcesTest, DamagedElf_AnySingleByteChangeIsSafe)
{
	ElfImage image = make_elf(true, false, sample_archive());
	for (size_t offset = 0; offset < image.bytes.size(); offset++) {
		for (char mask : {'\x01', '\x80', '\xff'}) {
			Bytes changed = image.bytes;
			changed[offset] ^= mask;
			BResources resources;
			status_t status = set_to(resources, changed);
			if (status != B_OK) {
				expect_empty(resources);
				continue;
			}
			size_t size;
			for (int32 i = 0; resources.GetResourceInfo(i, nullptr, nullptr, nullptr, &size);
					i++)
				EXPECT_LE(size, changed.size());
		}
	}
}


TEST(ResourcesTest, File_DataOutlivesTheFileObject)
{
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	std::string path = folder / "program";
	write_file(path, make_elf(true, false, sample_archive()).bytes);

	BResources resources;
	{
		BFile file(path.c_str(), B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(resources.SetTo(&file, false), B_OK);
	}
	unlink(path.c_str());
	EXPECT_EQ(load_string(resources, kBitmapType, "online"), "first");
	EXPECT_EQ(load_string(resources, kBitmapType, "busy"), "second!");
}
