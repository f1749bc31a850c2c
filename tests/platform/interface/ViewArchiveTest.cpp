// Archiving views, as the tray host keeps its replicant.

#include <Message.h>
#include <View.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks what survives when a view's settings pass through something else: a BMessage archive, or
// a font applied in part under a mask. The first test archives a view with its child, rebuilds it
// and compares the copy's properties. The font test applies pieces of one font to the same view
// step by step, so later stages rely on earlier ones. The last test checks which archives are
// turned down.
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
	// The second argument asks for a deep archive; without it the copy would have no child to
	// compare below.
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

TEST(ViewFontTest, SetFont_TakesOnlyTheMaskedAttributes)
{
	BView view(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0);
	BFont other(be_fixed_font);
	other.SetSize(20);
	other.SetFace(B_BOLD_FACE);
	other.SetEncoding(B_ISO_8859_2);

	// Under this mask just the size may change, so the view keeps its default family and stays
	// unbolded although the source font is fixed-width and bold.
	view.SetFont(&other, B_FONT_SIZE);
	BFont font;
	view.GetFont(&font);
	font_family family;
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_EQ(font.Size(), 20.0f);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_FALSE(font.Face() & B_BOLD_FACE);

	view.SetFont(&other, B_FONT_FACE | B_FONT_ENCODING);
	view.GetFont(&font);
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);
	EXPECT_EQ(font.Encoding(), B_ISO_8859_2);
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_STREQ(family, "DejaVu Sans");

	view.SetFont(&other, B_FONT_FAMILY_AND_STYLE);
	view.GetFont(&font);
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_STREQ(family, "DejaVu Sans Mono");

	view.SetFont(be_plain_font, B_FONT_ALL);
	view.GetFont(&font);
	EXPECT_TRUE(font == *be_plain_font);
}

TEST(ViewArchiveTest, Instantiate_RefusesArchivesOfAnotherClass)
{
	BMessage archive;
	archive.AddString("class", "OTDeskbar");
	archive.AddRect("_frame", BRect(0, 0, 15, 15));
	// The archive names OTDeskbar as its class, so BView must refuse to build it even though the
	// frame is usable.
	EXPECT_EQ(BView::Instantiate(&archive), nullptr);
	EXPECT_TRUE(validate_instantiation(&archive, "OTDeskbar"));
	EXPECT_FALSE(validate_instantiation(&archive, "BView"));
	EXPECT_EQ(BView::Instantiate(nullptr), nullptr);
}

}  // namespace
