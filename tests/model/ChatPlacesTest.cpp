// Where conversation windows open: the frames kept per contact in the
// profile's "ChatFrames" (read back by another profile object, as at the
// next start; tolerant of a profile without the file and of entries that
// are no frames; a damaged file set aside, never written over; nothing
// written while nothing changed), and the cascade of new windows.

#include "model/ChatPlaces.h"
#include "model/Profile.h"

#include "tests/model/SettingsFolder.h"

#include <AtomicFile.h>
#include <File.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const BRect kScreen(0, 0, 1279, 1023);
const BRect kOwn(0, 0, 400, 300);

class ChatPlacesTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		ASSERT_TRUE(fSettings.MakeProfileFolder("Ola"));
		fProfile.SetProfileName("Ola");
	}

	std::string FramesPath() const { return fSettings.File("Ola", "ChatFrames"); }

	// What another start of the program finds.
	static bool FrameInNewProfile(uint32 uin, BRect* frame)
	{
		Profile profile;
		profile.SetProfileName("Ola");
		return profile.GetChatPlaces()->FrameFor(uin, frame);
	}

	void WriteMessage(const BMessage& message)
	{
		BFile file(FramesPath().c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(message.Flatten(&file), B_OK);
	}

	SettingsFolder fSettings;
	Profile fProfile;
};

int sCommits = 0;
void CountCommit() { sCommits++; }

}	// namespace


TEST_F(ChatPlacesTest, Frames_AreKeptPerContactAndReadBackByTheNextStart)
{
	ChatPlaces* places = fProfile.GetChatPlaces();
	BRect frame;
	// A profile from before frames were kept has no file: nothing kept.
	EXPECT_FALSE(places->FrameFor(123, &frame));
	places->SetFrame(123, BRect(321.5f, 234, 821.5f, 584));
	places->SetFrame(456, BRect(10, 20, 310, 220));
	places->SetFrame(123, BRect(330, 240, 830, 590));
	ASSERT_EQ(places->Save(), B_OK);
	EXPECT_EQ(PermissionsOf(FramesPath()), mode_t(0600));

	ASSERT_TRUE(FrameInNewProfile(123, &frame));
	EXPECT_EQ(frame, BRect(330, 240, 830, 590));
	ASSERT_TRUE(FrameInNewProfile(456, &frame));
	EXPECT_EQ(frame, BRect(10, 20, 310, 220));
	EXPECT_FALSE(FrameInNewProfile(789, &frame));
}


TEST_F(ChatPlacesTest, Save_WritesOnlyWhenAFrameChanged)
{
	sCommits = 0;
	BAtomicFile::SetBeforeRenameHookForTesting(CountCommit);
	ChatPlaces* places = fProfile.GetChatPlaces();
	EXPECT_EQ(places->Save(), B_OK);
	EXPECT_EQ(sCommits, 0);
	places->SetFrame(123, BRect(10, 20, 310, 220));
	EXPECT_EQ(places->Save(), B_OK);
	EXPECT_EQ(sCommits, 1);
	// The same frame again is no change.
	places->SetFrame(123, BRect(10, 20, 310, 220));
	EXPECT_EQ(places->Save(), B_OK);
	EXPECT_EQ(sCommits, 1);
	places->SetFrame(123, BRect(11, 20, 311, 220));
	EXPECT_EQ(places->Save(), B_OK);
	EXPECT_EQ(sCommits, 2);
	BAtomicFile::SetBeforeRenameHookForTesting(nullptr);
}


TEST_F(ChatPlacesTest, Read_TakesTheFramesAndSkipsWhatIsNoFrame)
{
	BMessage message(0);
	const struct {
		int32 uin;
		BRect frame;
	} entries[] = {
		{123, BRect(100, 100, 500, 400)},
		{124, BRect(500, 100, 100, 400)},             // right of its left
		{125, BRect(0, 0, 1e9f, 300)},                // no screen is that wide
		{126, BRect(-50, -40, 350, 260)},             // partly off the screen: kept
	};
	for (const auto& entry : entries) {
		message.AddInt32("uin", entry.uin);
		message.AddRect("frame", entry.frame);
	}
	// A number without its frame.
	message.AddInt32("uin", 127);
	// Fields of a later version are no harm.
	message.AddString("note", "later");
	WriteMessage(message);

	BRect frame;
	ASSERT_TRUE(FrameInNewProfile(123, &frame));
	EXPECT_EQ(frame, BRect(100, 100, 500, 400));
	EXPECT_FALSE(FrameInNewProfile(124, &frame));
	EXPECT_FALSE(FrameInNewProfile(125, &frame));
	ASSERT_TRUE(FrameInNewProfile(126, &frame));
	EXPECT_EQ(frame, BRect(-50, -40, 350, 260));
	EXPECT_FALSE(FrameInNewProfile(127, &frame));
}


TEST_F(ChatPlacesTest, ADamagedFile_IsSetAsideBeforeANewOneIsWritten)
{
	ASSERT_TRUE(WriteWholeFile(FramesPath(), "not a flattened message"));
	ChatPlaces* places = fProfile.GetChatPlaces();
	BRect frame;
	EXPECT_FALSE(places->FrameFor(123, &frame));
	// Reading changed nothing.
	EXPECT_EQ(ReadWholeFile(FramesPath()), "not a flattened message");

	places->SetFrame(123, BRect(10, 20, 310, 220));
	ASSERT_EQ(places->Save(), B_OK);
	ASSERT_TRUE(FrameInNewProfile(123, &frame));
	EXPECT_EQ(frame, BRect(10, 20, 310, 220));
	std::string keptAs;
	for (const auto& entry : std::filesystem::directory_iterator(fSettings.ProfileFolder("Ola"))) {
		std::string leaf = entry.path().filename();
		if (leaf.rfind("ChatFrames.damaged-", 0) == 0)
			keptAs = entry.path();
	}
	ASSERT_FALSE(keptAs.empty()) << "the damaged file was not kept";
	EXPECT_EQ(ReadWholeFile(keptAs), "not a flattened message");
}


TEST_F(ChatPlacesTest, Save_WithoutTheProfilesFolder_FailsAndKeepsTheFrames)
{
	Profile elsewhere;
	elsewhere.SetProfileName("Nikt");
	ChatPlaces* places = elsewhere.GetChatPlaces();
	places->SetFrame(123, BRect(10, 20, 310, 220));
	EXPECT_NE(places->Save(), B_OK);
	EXPECT_FALSE(PathExists(fSettings.ProfileFolder("Nikt")));
	BRect frame;
	ASSERT_TRUE(places->FrameFor(123, &frame));
	EXPECT_EQ(frame, BRect(10, 20, 310, 220));
	// Once the folder is there, the next save writes what was kept.
	ASSERT_TRUE(fSettings.MakeProfileFolder("Nikt"));
	EXPECT_EQ(places->Save(), B_OK);
	EXPECT_TRUE(PathExists(fSettings.File("Nikt", "ChatFrames")));
}


TEST_F(ChatPlacesTest, Cascade_StepsFromTheLastAndStaysOnTheScreen)
{
	ChatPlaces* places = fProfile.GetChatPlaces();
	const float step = ChatPlaces::kCascadeStep;
	// The first is centred on the owner, each next a step on.
	BRect owner(200, 150, 600, 550);
	EXPECT_EQ(places->NextCascade(owner, kOwn, kScreen), BPoint(200, 200));
	EXPECT_EQ(places->NextCascade(owner, kOwn, kScreen), BPoint(200 + step, 200 + step));
	EXPECT_EQ(places->NextCascade(owner, kOwn, kScreen),
		BPoint(200 + 2 * step, 200 + 2 * step));

	// The owner moved: the cascade starts again from it.
	BRect moved(600, 100, 1000, 500);
	EXPECT_EQ(places->NextCascade(moved, kOwn, kScreen), BPoint(600, 150));

	// Near the screen's corner every window still lies on the screen, and
	// none opens where the one before it did.
	BRect corner(1100, 900, 1279, 1023);
	BPoint previous(-1, -1);
	for (int index = 0; index < 50; index++) {
		BPoint where = places->NextCascade(corner, kOwn, kScreen);
		BRect frame = kOwn.OffsetToCopy(where);
		EXPECT_TRUE(kScreen.Contains(frame)) << index;
		EXPECT_NE(where, previous) << index;
		previous = where;
	}
}


TEST_F(ChatPlacesTest, FitOnScreen_MovesAndCutsAFrameOntoTheScreen)
{
	const struct {
		const char* what;
		BRect frame;
		BRect expected;
	} cases[] = {
		{"on the screen", BRect(100, 100, 500, 400), BRect(100, 100, 500, 400)},
		{"past the right and bottom", BRect(1100, 900, 1500, 1200), BRect(879, 723, 1279, 1023)},
		{"past the left and top", BRect(-300, -200, 100, 100), BRect(0, 0, 400, 300)},
		{"larger than the screen", BRect(-10, 50, 2000, 1500), BRect(0, 0, 1279, 1023)},
	};
	for (const auto& test : cases)
		EXPECT_EQ(ChatPlaces::FitOnScreen(test.frame, kScreen), test.expected) << test.what;
}
