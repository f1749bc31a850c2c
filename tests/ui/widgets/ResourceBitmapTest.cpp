// The named pictures as every window loads them: from the resources of the
// running program's own executable (this test carries the same archive as
// OwlTalk), through GetResourceBitmap.

#include "ui/widgets/ResourceBitmap.h"

#include "tests/platform/storage/TemporaryFolder.h"

#include <Application.h>
#include <Bitmap.h>
#include <DataIO.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>


namespace {

// Expected values for each named picture, from which the first test derives the rest: "logo" at 94
// x 81 must have the bounds (0, 0, 93, 80) and 4 * 94 = 376 bytes a row. B_RGB32 and B_RGBA32 both
// take four bytes a pixel, so one formula serves both.
const struct {
	const char* name;
	int32 width;
	int32 height;
	color_space space;
} kPictures[] = {
	{"online", 18, 16, B_RGBA32},
	{"online_d", 18, 16, B_RGBA32},
	{"busy", 18, 16, B_RGBA32},
	{"busy_d", 18, 16, B_RGBA32},
	{"invisible", 18, 16, B_RGBA32},
	{"invisible_d", 18, 16, B_RGBA32},
	{"offline", 18, 16, B_RGBA32},
	{"offline_d", 18, 16, B_RGBA32},
	{"logo", 94, 81, B_RGB32},
	{"profil", 48, 48, B_RGBA32},
	{"ffc", 18, 16, B_RGBA32},
	{"ffc_d", 18, 16, B_RGBA32},
	{"dnd", 18, 16, B_RGBA32},
	{"dnd_d", 18, 16, B_RGBA32},
};


// The application object and the folder are shared by the whole suite rather than made per test. A
// test that deletes sApplication must put a new one back before it ends, because the tests after
// it rely on the object.
class ResourceBitmapTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// Only this process may answer for the signature: no other running
		// test and no installed program.
		sFolder = new TemporaryFolder;
		// The variables are set before the application object is constructed, so that anything it
		// looks up through them falls inside the temporary folder. The last argument, 1, replaces
		// a value inherited from the user's session.
		setenv("XDG_RUNTIME_DIR", sFolder->Path().c_str(), 1);
		setenv("XDG_DATA_HOME", (*sFolder / "data").c_str(), 1);
		setenv("XDG_DATA_DIRS", (*sFolder / "system").c_str(), 1);
		sApplication = new BApplication(kOwlTalkSignature);
	}
	static void TearDownTestSuite()
	{
		// Reverse order of the setup: the environment still points into the folder, so the
		// application goes first.
		delete sApplication;
		sApplication = nullptr;
		delete sFolder;
		sFolder = nullptr;
	}

	static BApplication* sApplication;
	static TemporaryFolder* sFolder;
};

TemporaryFolder* ResourceBitmapTest::sFolder = nullptr;

BApplication* ResourceBitmapTest::sApplication = nullptr;


// A resource set holding one 'BBMP' resource with these bytes.
void
add_bitmap_resource(BResources* resources, const char* name, const void* data, size_t size)
{
	// The counter is shared by every set filled in this process and never goes back. Resources are
	// identified by type and id, so a repeated id within one set would collide with the earlier
	// entry.
	static int32 id = 100;
	// A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
	// failed but runs on.
	ASSERT_EQ(resources->AddResource(kBitmapResourceType, id++, data, size, name), B_OK);
}


void
add_archive(BResources* resources, const char* name, const BMessage& archive)
{
	BMallocIO flattened;
	ASSERT_EQ(archive.Flatten(&flattened), B_OK);
	add_bitmap_resource(resources, name, flattened.Buffer(), flattened.BufferLength());
}

}	// namespace


TEST_F(ResourceBitmapTest, EveryNamedPictureLoadsAtItsSizeAndColourSpace)
{
	ASSERT_EQ(sApplication->InitCheck(), B_OK);
	BResources resources;
	ASSERT_EQ(OpenApplicationResources(&resources), B_OK);
	for (const auto& picture : kPictures) {
		SCOPED_TRACE(picture.name);
		std::unique_ptr<BBitmap> bitmap(GetResourceBitmap(&resources, picture.name));
		ASSERT_NE(bitmap, nullptr);
		EXPECT_EQ(bitmap->InitCheck(), B_OK);
		// BRect edges are inclusive, hence the minus one: 18 x 16 pixels give (0, 0, 17, 15).
		EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, picture.width - 1, picture.height - 1));
		EXPECT_EQ(bitmap->ColorSpace(), picture.space);
		// Rows carry no padding: 18 pixels take exactly 72 bytes.
		EXPECT_EQ(bitmap->BytesPerRow(), 4 * picture.width);
	}
	// Each call makes a new bitmap for its caller.
	std::unique_ptr<BBitmap> first(GetResourceBitmap(&resources, "online"));
	// Both bitmaps stay alive until the comparison, so different addresses really mean different
	// objects and not memory that was freed and used again.
	std::unique_ptr<BBitmap> second(GetResourceBitmap(&resources, "online"));
	ASSERT_TRUE(first && second);
	EXPECT_NE(first.get(), second.get());
	EXPECT_NE(first->Bits(), second->Bits());
}


TEST_F(ResourceBitmapTest, OtherNamesGiveNullSilently)
{
	BResources resources;
	ASSERT_EQ(OpenApplicationResources(&resources), B_OK);
	// Capturing starts after the resources are open, so only output from the lookups themselves
	// can fail the test.
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	// Names must match exactly: another case or a trailing blank does not find "online". "logo"
	// has no "_d" partner, unlike the status pictures.
	for (const char* name : {"message", "quit", "config_catalog", "Online", "online ", "",
			"logo_d"})
		EXPECT_EQ(GetResourceBitmap(&resources, name), nullptr) << name;
	EXPECT_EQ(GetResourceBitmap(&resources, nullptr), nullptr);
	EXPECT_EQ(GetResourceBitmap(nullptr, "online"), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}


TEST_F(ResourceBitmapTest, DamagedArchivesGiveNull)
{
	BResources resources;
	// 13 is the length of the text without its terminating zero.
	add_bitmap_resource(&resources, "garbage", "not a message", 13);
	add_bitmap_resource(&resources, "empty", "", 0);

	// The sound archive from which the damaged ones are copied: 2 x 2 pixels of four bytes, so 8
	// bytes a row and 16 in all. Each copy changes a single field, so a null result can be put
	// down to that field.
	BMessage good;
	good.AddString("class", "BBitmap");
	good.AddRect("_frame", BRect(0, 0, 1, 1));
	good.AddInt32("_cspace", B_RGBA32);
	good.AddInt32("_bmflags", 1);
	good.AddInt32("_rowbytes", 8);
	char pixels[16] = {};
	good.AddData("_data", B_RAW_TYPE, pixels, sizeof(pixels));
	add_archive(&resources, "good", good);

	BMessage shortData(good);
	shortData.RemoveName("_data");
	// 12 bytes cover only one and a half of the two 8-byte rows.
	shortData.AddData("_data", B_RAW_TYPE, pixels, 12);
	add_archive(&resources, "short data", shortData);

	BMessage badRows(good);
	// Two pixels of four bytes need 8 bytes, so a row of 4 contradicts the frame, although the
	// data still has its 16 bytes.
	badRows.ReplaceInt32("_rowbytes", 4);
	add_archive(&resources, "bad rows", badRows);

	BMessage badSpace(good);
	badSpace.ReplaceInt32("_cspace", 0x7777);
	add_archive(&resources, "bad colour space", badSpace);

	BMessage noFrame(good);
	noFrame.RemoveName("_frame");
	add_archive(&resources, "no frame", noFrame);

	// The "class" field is not consulted.
	BMessage otherClass(good);
	otherClass.ReplaceString("class", "BView");
	add_archive(&resources, "other class", otherClass);

	// The unchanged archive has to load; otherwise the nulls expected below would prove nothing
	// about the damage.
	std::unique_ptr<BBitmap> bitmap(GetResourceBitmap(&resources, "good"));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 1, 1));
	bitmap.reset(GetResourceBitmap(&resources, "other class"));
	EXPECT_NE(bitmap, nullptr);

	for (const char* name : {"garbage", "empty", "short data", "bad rows", "bad colour space",
			"no frame"})
		EXPECT_EQ(GetResourceBitmap(&resources, name), nullptr) << name;
}


TEST_F(ResourceBitmapTest, SharedBitmaps_AreTheCallersOwnAndShareTheDecodedPixels)
{
	BResources resources;
	ASSERT_EQ(OpenApplicationResources(&resources), B_OK);
	// Loaded through the unshared function, this copy is the reference for the pixel comparisons,
	// before and after the write to `first`.
	std::unique_ptr<BBitmap> plain(GetResourceBitmap(&resources, "busy"));
	std::unique_ptr<BBitmap> first(GetSharedResourceBitmap(&resources, "busy"));
	std::unique_ptr<BBitmap> second(GetSharedResourceBitmap(&resources, "busy"));
	ASSERT_TRUE(plain && first && second);
	EXPECT_NE(first.get(), second.get());
	// Sharing is checked through DisplayPixels() because the bitmaps are separate objects; only
	// the pixel address shows that the picture was decoded once for both.
	EXPECT_EQ(first->DisplayPixels().bits, second->DisplayPixels().bits);
	EXPECT_EQ(first->Bounds(), plain->Bounds());
	EXPECT_EQ(std::memcmp(first->DisplayPixels().bits, plain->DisplayPixels().bits,
		size_t(plain->BitsLength())), 0);

	// Writing one copy leaves the picture as it was for the others and for
	// the next caller.
	std::memset(first->Bits(), 0, size_t(first->BitsLength()));
	std::unique_ptr<BBitmap> third(GetSharedResourceBitmap(&resources, "busy"));
	EXPECT_EQ(std::memcmp(third->DisplayPixels().bits, plain->DisplayPixels().bits,
		size_t(plain->BitsLength())), 0);
	// The same address as `second` shows that the later caller was given the shared pixels again,
	// not merely an equal copy decoded anew.
	EXPECT_EQ(third->DisplayPixels().bits, second->DisplayPixels().bits);

	EXPECT_EQ(GetSharedResourceBitmap(&resources, "message"), nullptr);
	EXPECT_EQ(GetSharedResourceBitmap(nullptr, "busy"), nullptr);
}


TEST_F(ResourceBitmapTest, SharedBitmaps_FollowWhatTheResourceSetHoldsNow)
{
	// One resource set object holding first one picture, then another of
	// the same name: the second is decoded anew, not taken from the first.
	auto archive = [](uint8 value) {
		// All 16 pixel bytes get the same value, so the first byte alone tells which of the two
		// pictures a bitmap was decoded from.
		BMessage message;
		message.AddString("class", "BBitmap");
		message.AddRect("_frame", BRect(0, 0, 1, 1));
		message.AddInt32("_cspace", B_RGBA32);
		message.AddInt32("_bmflags", 1);
		message.AddInt32("_rowbytes", 8);
		uint8 pixels[16];
		std::memset(pixels, value, sizeof(pixels));
		message.AddData("_data", B_RAW_TYPE, pixels, sizeof(pixels));
		return message;
	};
	BResources resources;
	add_archive(&resources, "picture", archive(1));
	std::unique_ptr<BBitmap> one(GetSharedResourceBitmap(&resources, "picture"));
	ASSERT_NE(one, nullptr);
	EXPECT_EQ(static_cast<const uint8*>(one->DisplayPixels().bits)[0], 1);

	// Emptying the set keeps the same object at the same address, and the new resource has the old
	// name. A cache that went by those two alone would return the first picture here.
	resources.Unset();
	add_archive(&resources, "picture", archive(2));
	std::unique_ptr<BBitmap> two(GetSharedResourceBitmap(&resources, "picture"));
	ASSERT_NE(two, nullptr);
	EXPECT_EQ(static_cast<const uint8*>(two->DisplayPixels().bits)[0], 2);
	// The earlier bitmap keeps its pixels even though the resource it came from has left the set.
	EXPECT_EQ(static_cast<const uint8*>(one->DisplayPixels().bits)[0], 1);
}


TEST_F(ResourceBitmapTest, OpenApplicationResources_NeedsTheProgramToBeKnown)
{
	BResources resources;
	EXPECT_EQ(OpenApplicationResources(nullptr), B_BAD_VALUE);

	// Without the application object this process is not OwlTalk.
	delete sApplication;
	// Cleared at once, so that the suite's teardown cannot delete the same object a second time.
	sApplication = nullptr;
	EXPECT_NE(OpenApplicationResources(&resources), B_OK);
	// After the failed open the set holds no pictures, and a lookup in it gives null like any
	// unknown name.
	EXPECT_EQ(GetResourceBitmap(&resources, "online"), nullptr);

	// Restores the shared object for whatever test runs next, and shows that the same BResources
	// can be opened after a failed attempt.
	sApplication = new BApplication(kOwlTalkSignature);
	EXPECT_EQ(OpenApplicationResources(&resources), B_OK);
	std::unique_ptr<BBitmap> bitmap(GetResourceBitmap(&resources, "online"));
	EXPECT_NE(bitmap, nullptr);
}
