/*
 * Checks that a resource set reads one archive alike from bare bytes, from a hand-built ELF image
 * and from a real executable, and that it holds nothing once input is refused. Most tests take the
 * bytes of sample_archive, often wrap them with make_elf, may damage them, load them through
 * set_to and then look things up with load_string or expect_empty. B_BAD_TYPE stands for input
 * that is neither ELF nor archive, B_BAD_DATA for a recognised file whose contents do not add up.
 * The later tests read the pictures in the running test program, in damaged copies of it and,
 * where the environment names one, in the OwlTalk executable.
 */
#include <Resources.h>

#include "TemporaryFolder.h"

#include <Application.h>
#include <DataIO.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Path.h>
#include <Rect.h>
#include <Roster.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr type_code kBitmapType = 'BBMP';
constexpr type_code kOtherType = 'CSTR';
constexpr const char* kSignature = "application/x-vnd.OwlTalk";

using Bytes = std::vector<char>;


// Builds the archive through AddResource and WriteArchive, so the tests that read it also cover
// the writer. The name "online" and the id 0 occur under both types, which makes a lookup that
// ignores the type give wrong data.
Bytes
sample_archive()
{
	BResources resources;
	EXPECT_EQ(resources.AddResource(kBitmapType, 0, "first", 5, "online"), B_OK);
	EXPECT_EQ(resources.AddResource(kBitmapType, 1, "second!", 7, "busy"), B_OK);
	EXPECT_EQ(resources.AddResource(kOtherType, 0, "other", 5, "online"), B_OK);
	// An entry with neither bytes nor a name, which can be found by its id.
	EXPECT_EQ(resources.AddResource(kBitmapType, 7, "", 0, nullptr), B_OK);
	BMallocIO out;
	EXPECT_EQ(resources.WriteArchive(&out), B_OK);
	// The buffer belongs to the local stream, so the bytes are copied out before the function
	// returns.
	const char* data = static_cast<const char*>(out.Buffer());
	return Bytes(data, data + out.BufferLength());
}


// A small but valid ELF file with section headers only: the null section,
// the section name table and, unless sectionName is empty, one PROGBITS
// section with the given name and bytes.
struct ElfImage {
	// The whole file. The other members are offsets into it or tell how to encode fields, so a
	// test can change a header after the image is built.
	Bytes bytes;
	size_t sectionHeaderTable;	// offset of the section header table
	size_t sectionHeaderSize;
	size_t payloadOffset;		// offset of the section's bytes
	bool is64;
	bool bigEndian;

	// Writes the low `size` bytes of value in the image's byte order: 2 in two bytes becomes 02 00
	// in little-endian and 00 02 in big-endian. The caller must keep the range inside bytes, which
	// is not checked here.
	void Put(size_t offset, uint64 value, size_t size)
	{
		for (size_t i = 0; i < size; i++) {
			size_t shift = bigEndian ? (size - 1 - i) * 8 : i * 8;
			bytes[offset + i] = char((value >> shift) & 0xff);
		}
	}

	size_t Word() const { return is64 ? 8 : 4; }

	// Offsets of fields in the ELF header (e_shoff, e_ehsize, e_shentsize,
	// e_shnum, e_shstrndx) and in section header `index`.
	size_t SectionTableField() const { return is64 ? 0x28 : 0x20; }
	size_t HeaderSizeOfElfField() const { return is64 ? 0x34 : 0x28; }
	size_t HeaderSizeField() const { return is64 ? 0x3a : 0x2e; }
	size_t CountField() const { return is64 ? 0x3c : 0x30; }
	size_t NamesIndexField() const { return is64 ? 0x3e : 0x32; }
	// The name and type take 4 bytes each; flags and address, one word each, come before the
	// offset and the size. So the offset stands at 24 in an ELF64 header and at 16 in an ELF32
	// one, and the size at 32 or 20.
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


// Lays the file out as ELF header, payload, name table and section header table, in that order.
// The class and byte order are set first because Put and the field offsets depend on them.
ElfImage
make_elf(bool is64, bool bigEndian, const Bytes& payload,
	const std::string& sectionName = BResources::kSectionName)
{
	ElfImage image;
	image.is64 = is64;
	image.bigEndian = bigEndian;
	size_t headerSize = is64 ? 64 : 52;
	image.sectionHeaderSize = is64 ? 64 : 40;

	// The explicit length 11 keeps the zero bytes inside the literal. It places ".shstrtab" at
	// offset 1 and sectionName at offset 11, the two name offsets written into the section headers
	// below.
	std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
	bool withSection = !sectionName.empty();
	image.payloadOffset = headerSize;
	size_t namesOffset = image.payloadOffset + (withSection ? payload.size() : 0);
	// Rounds up to a multiple of 8, so a name table ending at 201 puts the headers at 208. The
	// section header table comes last, and the file ends with it.
	image.sectionHeaderTable = (namesOffset + names.size() + 7) / 8 * 8;
	int count = withSection ? 3 : 2;
	// Filling with zeros already completes the null section, header 0, and every field that is not
	// written below.
	image.bytes.assign(image.sectionHeaderTable + count * image.sectionHeaderSize, 0);

	const char ident[] = {0x7f, 'E', 'L', 'F', char(is64 ? 2 : 1), char(bigEndian ? 2 : 1), 1};
	std::memcpy(image.bytes.data(), ident, sizeof(ident));
	image.Put(16, 2, 2);	// ET_EXEC
	image.Put(image.SectionTableField(), image.sectionHeaderTable, image.Word());
	image.Put(image.HeaderSizeOfElfField(), headerSize, 2);
	image.Put(image.HeaderSizeField(), image.sectionHeaderSize, 2);
	image.Put(image.CountField(), count, 2);
	// Section 1 is the name table, which is how a reader finds the other sections' names.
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
	// The stream is gone when this returns, so later lookups cannot go back to it.
	BMemoryIO data(bytes.data(), bytes.size());
	return resources.SetTo(&data, false);
}


std::string
load_string(BResources& resources, type_code type, const char* name)
{
	// Starts at a value no lookup here gives, so a miss passes only if LoadResource itself sets
	// the size to 0.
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
	// Not 0 to begin with, so the check below shows that a failed lookup resets it.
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

	// The same name under two types leads to two different entries.
	EXPECT_EQ(load_string(resources, kBitmapType, "online"), "first");
	EXPECT_EQ(load_string(resources, kBitmapType, "busy"), "second!");
	EXPECT_EQ(load_string(resources, kOtherType, "online"), "other");
	// Names match in full and with their case: neither "Online" nor the shortened "onlin" finds
	// "online".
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
	// Indexes follow the order in which sample_archive added the entries: 1 is "busy", and 4 is
	// the first index past the four of them.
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
	// Within one type neither the id nor the name may repeat, and each is tried alone: first id 3
	// with a new name, then "logo" with a new id. Another type may use both again.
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
		// The archive bytes are the same in all four cases, so their reading must not depend on
		// the byte order of the ELF headers around them.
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
		// A program without the section is a normal case: the call succeeds and the set is empty,
		// unlike the refusals in the next test.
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
		// The set remembers why it was refused, so InitCheck gives the same status as SetTo.
		EXPECT_EQ(resources.InitCheck(), B_BAD_TYPE);
		expect_empty(resources);
	}
	BResources resources;
	// The casts pick the overload, as a bare nullptr would fit both.
	EXPECT_EQ(resources.SetTo(static_cast<BPositionIO*>(nullptr)), B_BAD_VALUE);
	EXPECT_EQ(resources.SetTo(static_cast<BFile*>(nullptr)), B_BAD_VALUE);
	expect_empty(resources);
}


TEST(ResourcesTest, SetTo_AfterAGoodFileAFailureLeavesNothing)
{
	BResources resources;
	// Fills the set first, so the failure below has entries to drop; a set that kept them would
	// still find "online".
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
	// The archive is valid, so only the clobber argument can be the reason that nothing is loaded.
	EXPECT_EQ(resources.SetTo(&data, true), B_OK);
	expect_empty(resources);
}


// Every way the headers can point outside the file or the archive can
// claim more than it holds: the set refuses it and holds nothing.
TEST(ResourcesTest, DamagedElf_GivesNoResources)
{
	struct Damage {
		const char* what;
		// Changes a freshly built image in place. No damage touches the ELF magic at the front, so
		// the answer stays B_BAD_DATA and does not turn into B_BAD_TYPE.
		void (*apply)(ElfImage& image);
	};
	const Damage kDamages[] = {
		{"section table beyond the file", [](ElfImage& e) {
			e.Put(e.SectionTableField(), e.bytes.size() + 8, e.Word()); }},
		{"section table offset overflows", [](ElfImage& e) {
			// The largest value the field can hold, 64 bits of ones or, after the shift, 32.
			// Adding a table size to it in that width wraps round to a small number, so a plain
			// check of the sum would pass.
			e.Put(e.SectionTableField(), ~uint64(0) >> (e.is64 ? 0 : 32), e.Word()); }},
		{"section header too small", [](ElfImage& e) {
			e.Put(e.HeaderSizeField(), 8, 2); }},
		{"more sections than the file holds", [](ElfImage& e) {
			// 0xfff0 is 65520 headers, which at 64 bytes each need about 4 MB, far more than this
			// image has.
			e.Put(e.CountField(), 0xfff0, 2); }},
		{"name table index out of range", [](ElfImage& e) {
			// The image has three sections, so 2 is the last valid index.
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
			// Steps over the 12 bytes before the entries and the first entry's 24, then to byte 17
			// of the second entry.
			e.bytes[e.payloadOffset + 12 + 24 + 16 + 1] = '\x40'; }},
		{"entry name too long", [](ElfImage& e) {
			e.bytes[e.payloadOffset + 12 + 12 + 1] = '\x10'; }},
		{"archive cut short inside the section", [](ElfImage& e) {
			// 12 bytes of header and one entry of 24 make 36, so a section of 40 bytes ends four
			// bytes into the second entry.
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
	// The section header table ends the file, so even a cut of a single byte damages the last
	// header, the one that describes the resources.
	ElfImage image = make_elf(true, false, sample_archive());
	for (size_t length = 0; length < image.bytes.size(); length++) {
		SCOPED_TRACE(length);
		Bytes truncated(image.bytes.begin(), image.bytes.begin() + length);
		BResources resources;
		// Only success is ruled out, because the error depends on the length: three bytes are not
		// yet recognisable as ELF and give B_BAD_TYPE, as the refusal test shows.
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
		// The masks flip the lowest bit, the highest bit and all eight, so a length or offset
		// field changes by a little, by a lot and in full.
		for (char mask : {'\x01', '\x80', '\xff'}) {
			Bytes changed = image.bytes;
			changed[offset] ^= mask;
			BResources resources;
			status_t status = set_to(resources, changed);
			if (status != B_OK) {
				expect_empty(resources);
				continue;
			}
			// Some changes do no harm, such as one in an unused header field or in an entry's
			// data. The set may then load, but it must not report an entry larger than the whole
			// file.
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
		// The inner block closes the file before the lookups, and the path is removed as well, so
		// the answers can come only from what SetTo has kept.
		BFile file(path.c_str(), B_READ_ONLY);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(resources.SetTo(&file, false), B_OK);
	}
	unlink(path.c_str());
	EXPECT_EQ(load_string(resources, kBitmapType, "online"), "first");
	EXPECT_EQ(load_string(resources, kBitmapType, "busy"), "second!");
}


// --- The program's own pictures ---------------------------------------------

namespace {

constexpr int32 kRGB32 = 0x0008;
constexpr int32 kRGBA32 = 0x2008;

// The position in this table is also the picture's resource id, as expect_program_pictures looks
// each one up by its index. Changing the order or inserting a row shifts the ids of the rows that
// follow.
const struct ExpectedPicture {
	const char* name;
	int32 width;
	int32 height;
	int32 colorSpace;
} kPictures[] = {
	{"online", 18, 16, kRGBA32},
	{"online_d", 18, 16, kRGBA32},
	{"busy", 18, 16, kRGBA32},
	{"busy_d", 18, 16, kRGBA32},
	{"invisible", 18, 16, kRGBA32},
	{"invisible_d", 18, 16, kRGBA32},
	{"offline", 18, 16, kRGBA32},
	{"offline_d", 18, 16, kRGBA32},
	{"logo", 94, 81, kRGB32},
	{"profil", 48, 48, kRGBA32},
	{"ffc", 18, 16, kRGBA32},
	{"ffc_d", 18, 16, kRGBA32},
	{"dnd", 18, 16, kRGBA32},
	{"dnd_d", 18, 16, kRGBA32},
};


// A file that cannot be opened gives an empty result and no error, so callers have to check the
// size.
Bytes
read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


std::string
own_executable()
{
	char path[PATH_MAX];
	// readlink writes no terminating zero, so the string is made from the returned length. A
	// failure gives an empty path.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	return length > 0 ? std::string(path, size_t(length)) : std::string();
}


// Checks one archived bitmap as the bitmap class will read it.
void
expect_picture(const void* data, size_t size, const ExpectedPicture& expected)
{
	SCOPED_TRACE(expected.name);
	BMessage archive;
	// ASSERT macros leave only this function, so a picture that cannot be read does not stop the
	// caller's loop over the others.
	ASSERT_EQ(archive.Unflatten(static_cast<const char*>(data), size), B_OK);
	const char* className = nullptr;
	EXPECT_EQ(archive.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, "BBitmap");
	BRect frame;
	ASSERT_EQ(archive.FindRect("_frame", &frame), B_OK);
	// A BRect includes its right and bottom edges: a picture 18 wide and 16 high has the frame 0,
	// 0, 17, 15.
	EXPECT_EQ(frame, BRect(0, 0, expected.width - 1, expected.height - 1));
	int32 colorSpace = 0;
	int32 flags = 0;
	int32 rowBytes = 0;
	EXPECT_EQ(archive.FindInt32("_cspace", &colorSpace), B_OK);
	EXPECT_EQ(colorSpace, expected.colorSpace);
	EXPECT_EQ(archive.FindInt32("_bmflags", &flags), B_OK);
	EXPECT_EQ(flags, 1);
	EXPECT_EQ(archive.FindInt32("_rowbytes", &rowBytes), B_OK);
	// Four bytes per pixel and no padding: 72 bytes a row for an 18 by 16 icon, and 1152 for the
	// whole picture.
	EXPECT_EQ(rowBytes, 4 * expected.width);
	const void* bits = nullptr;
	ssize_t length = 0;
	ASSERT_EQ(archive.FindData("_data", B_RAW_TYPE, &bits, &length), B_OK);
	ASSERT_EQ(length, ssize_t(4 * expected.width * expected.height));

	// The pixels: blue, green, red, alpha. Icons have a transparent corner,
	// an opaque middle and soft edges; the logo is opaque throughout.
	const uint8* pixels = static_cast<const uint8*>(bits);
	auto alphaAt = [&](int32 x, int32 y) { return pixels[(y * expected.width + x) * 4 + 3]; };
	int32 partial = 0;
	int32 opaque = 0;
	for (int32 i = 0; i < expected.width * expected.height; i++) {
		uint8 alpha = pixels[i * 4 + 3];
		partial += alpha > 0 && alpha < 255;
		opaque += alpha == 255;
	}
	if (expected.colorSpace == kRGB32) {
		EXPECT_EQ(opaque, expected.width * expected.height);
	} else {
		EXPECT_EQ(alphaAt(0, 0), 0);
		// In an 18 by 16 icon this is the pixel at 8, 8, and the count of opaque pixels below must
		// exceed 288 / 6 = 48. An icon that lost its alpha fails one of these checks, whether it
		// became fully opaque or fully clear.
		EXPECT_EQ(alphaAt(expected.width / 2 - 1, expected.height / 2), 255);
		EXPECT_GT(partial, 8);
		EXPECT_GT(opaque, expected.width * expected.height / 6);
		// Straight alpha: a transparent pixel carries no colour.
		EXPECT_EQ(pixels[0] | pixels[1] | pixels[2], 0);
	}
}


// The resource set of the file at path, through BFile as the program opens it.
status_t
open_resources(const std::string& path, BResources* resources)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	// The file closes on return while the set lives on in the caller, which relies on the data
	// outliving the file.
	return resources->SetTo(&file, false);
}


void
expect_program_pictures(const std::string& path)
{
	BResources resources;
	ASSERT_EQ(open_resources(path, &resources), B_OK) << path;
	for (int32 id = 0; id < int32(std::size(kPictures)); id++) {
		const ExpectedPicture& expected = kPictures[id];
		size_t size = 0;
		const void* data = resources.LoadResource(kBitmapType, expected.name, &size);
		ASSERT_NE(data, nullptr) << expected.name;
		expect_picture(data, size, expected);
		size_t sizeById = 0;
		// Compares pointers, not contents: the name and the id must lead to the same stored entry.
		EXPECT_EQ(resources.LoadResource(kBitmapType, id, &sizeById), data) << expected.name;
		EXPECT_EQ(sizeById, size);
	}
	for (const char* name : {"message", "quit", "config_catalog", "Online", "logo ", ""})
		EXPECT_EQ(load_string(resources, kBitmapType, name), "<none>") << name;
	// The table's length is the first id past the last picture, so this fails if the program gains
	// a picture that the table lacks.
	EXPECT_FALSE(resources.HasResource(kBitmapType, int32(std::size(kPictures))));
	EXPECT_FALSE(resources.HasResource(kOtherType, "online"));
}

}	// namespace


TEST(ResourcesTest, OwnExecutable_CarriesItsPictures)
{
	expect_program_pictures(own_executable());
}


TEST(ResourcesTest, ProgramExecutable_CarriesItsPictures)
{
	const char* program = getenv("OWLTALK_EXECUTABLE");
	// Without a path in the environment there is nothing to open, so the test is skipped and does
	// not fail.
	if (program == nullptr || program[0] == '\0')
		GTEST_SKIP() << "the OwlTalk executable is not part of this build";
	expect_program_pictures(program);
}


// A copy of the executable whose archive is cut short, or whose archive
// bytes are overwritten, holds no pictures and opening it is safe.
TEST(ResourcesTest, DamagedExecutableCopy_HoldsNoPictures)
{
	Bytes program = read_file(own_executable());
	Bytes archive = read_file(OWLTALK_RESOURCE_ARCHIVE_PATH);
	// Guards the search below: an archive file that could not be read is empty, and an empty
	// sequence is found at once at the start of the program.
	ASSERT_GT(archive.size(), 1000u);
	auto found = std::search(program.begin(), program.end(), archive.begin(), archive.end());
	ASSERT_NE(found, program.end());
	size_t archiveOffset = size_t(found - program.begin());

	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	// The cuts fall inside the 12 byte header, in the fourth entry (100 - 12 is 3 * 24 + 16), half
	// way through the archive and one byte before its end.
	const size_t kCuts[] = {archiveOffset + 6, archiveOffset + 100,
		archiveOffset + archive.size() / 2, archiveOffset + archive.size() - 1};
	for (size_t cut : kCuts) {
		SCOPED_TRACE(cut - archiveOffset);
		std::string path = folder / "cut";
		write_file(path, Bytes(program.begin(), program.begin() + cut));
		BResources resources;
		EXPECT_EQ(open_resources(path, &resources), B_BAD_DATA);
		expect_empty(resources);
	}

	// The same length, the entry table overwritten.
	Bytes overwritten = program;
	// Leaves the first 12 bytes alone, so the archive is still recognised and its count is intact;
	// the next 240 bytes, room for ten entries of 24, become 0xff.
	std::fill(overwritten.begin() + archiveOffset + 12,
		overwritten.begin() + archiveOffset + 12 + 24 * 10, '\xff');
	std::string path = folder / "overwritten";
	write_file(path, overwritten);
	BResources resources;
	EXPECT_EQ(open_resources(path, &resources), B_BAD_DATA);
	expect_empty(resources);
}


TEST(ResourcesTest, FindApp_GivesTheRunningProgramsExecutable)
{
	// The roster also looks at other processes and installed programs: keep
	// this test to its own runtime and data folders.
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
	setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
	setenv("XDG_DATA_DIRS", (folder / "system").c_str(), 1);

	// Created after the variables are set, so that it starts with the private folders, and
	// destroyed before `folder`, which was declared earlier.
	BApplication application(kSignature);
	ASSERT_EQ(application.InitCheck(), B_OK);
	entry_ref ref;
	ASSERT_EQ(be_roster->FindApp(kSignature, &ref), B_OK);
	BPath path(&ref);
	ASSERT_EQ(path.InitCheck(), B_OK);
	char resolved[PATH_MAX];
	// Resolves links in the expected path, as FindApp has to give the real location.
	ASSERT_NE(realpath(own_executable().c_str(), resolved), nullptr);
	EXPECT_STREQ(path.Path(), resolved);

	// The way the windows open the program's resources.
	BFile file(&ref, B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BResources resources;
	ASSERT_EQ(resources.SetTo(&file, false), B_OK);
	EXPECT_TRUE(resources.HasResource(kBitmapType, "logo"));
}


TEST(ResourcesTest, ContentSerial_ChangesWithWhatTheSetHoldsAndOnlyThen)
{
	BResources first;
	BResources second;
	EXPECT_NE(first.ContentSerial(), second.ContentSerial());

	std::vector<uint64> seen = {first.ContentSerial(), second.ContentSerial()};
	// Checks the serial against all that came before, from both sets, and then adds it to them. A
	// serial that returned after several changes would be caught too, not just one equal to its
	// predecessor.
	auto expectNew = [&](uint64 serial) {
		EXPECT_EQ(std::find(seen.begin(), seen.end(), serial), seen.end());
		seen.push_back(serial);
	};
	ASSERT_EQ(set_to(first, sample_archive()), B_OK);
	expectNew(first.ContentSerial());
	// Reading changes nothing.
	uint64 loaded = first.ContentSerial();
	EXPECT_EQ(load_string(first, kBitmapType, "online"), "first");
	EXPECT_TRUE(first.HasResource(kBitmapType, "busy"));
	EXPECT_EQ(first.ContentSerial(), loaded);

	ASSERT_EQ(first.AddResource(kOtherType, 9, "more", 4, "more"), B_OK);
	expectNew(first.ContentSerial());
	// A refused addition changes nothing.
	uint64 added = first.ContentSerial();
	EXPECT_EQ(first.AddResource(kOtherType, 9, "again", 5, "again"), B_BAD_VALUE);
	EXPECT_EQ(first.ContentSerial(), added);

	// Emptying the set counts as a change, so the serial must not fall back to the one it had when
	// new.
	first.Unset();
	expectNew(first.ContentSerial());
	// The same bytes again are another state of the set.
	ASSERT_EQ(set_to(first, sample_archive()), B_OK);
	expectNew(first.ContentSerial());
	// Both sets now hold equal bytes, yet their serials must differ: a serial names one state of
	// one set, not its contents.
	ASSERT_EQ(set_to(second, sample_archive()), B_OK);
	expectNew(second.ContentSerial());
}
