// Archiving views, as the tray host keeps its replicant.

#include <Message.h>
#include <View.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ViewArchiveTest, ArchiveAndInstantiate_KeepTheViewsSettings)
{
	BView view(BRect(0, 0, 15, 15), "OTDeskbar", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_PULSE_NEEDED);
	view.SetViewColor(10, 20, 30, 40);
	view.SetHighColor(1, 2, 3);
	view.SetDrawingMode(B_OP_ALPHA);
	BFont font(be_bold_font);
	font.SetSize(15);
	view.SetFont(&font);
	view.AddChild(new BView(BRect(2, 2, 5, 5), "child", B_FOLLOW_NONE, 0));

	BMessage archive;
	ASSERT_EQ(view.Archive(&archive, true), B_OK);
	archive.AddString("add_on", "application/x-vnd.OwlTalk");

	std::unique_ptr<BArchivable> object(BView::Instantiate(&archive));
	BView* copy = dynamic_cast<BView*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->Name(), "OTDeskbar");
	EXPECT_EQ(copy->Frame(), BRect(0, 0, 15, 15));
	EXPECT_EQ(copy->ResizingMode(), B_FOLLOW_LEFT | B_FOLLOW_TOP);
	EXPECT_EQ(copy->Flags(), B_WILL_DRAW | B_PULSE_NEEDED);
	EXPECT_TRUE(copy->ViewColor() == make_color(10, 20, 30, 40));
	EXPECT_TRUE(copy->HighColor() == make_color(1, 2, 3));
	EXPECT_EQ(copy->DrawingMode(), B_OP_ALPHA);
	BFont copied;
	copy->GetFont(&copied);
	EXPECT_EQ(copied.Size(), 15.0f);
	EXPECT_TRUE(copied.Face() & B_BOLD_FACE);
	ASSERT_EQ(copy->CountChildren(), 1);
	EXPECT_STREQ(copy->ChildAt(0)->Name(), "child");
	EXPECT_EQ(copy->ChildAt(0)->Parent(), copy);
}

TEST(ViewArchiveTest, Instantiate_RefusesArchivesOfAnotherClass)
{
	BMessage archive;
	archive.AddString("class", "OTDeskbar");
	archive.AddRect("_frame", BRect(0, 0, 15, 15));
	EXPECT_EQ(BView::Instantiate(&archive), nullptr);
	EXPECT_TRUE(validate_instantiation(&archive, "OTDeskbar"));
	EXPECT_FALSE(validate_instantiation(&archive, "BView"));
	EXPECT_EQ(BView::Instantiate(nullptr), nullptr);
}

}  // namespace
