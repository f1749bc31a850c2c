// IconControl on a window of the offscreen display: the hover picture while
// the pointer is inside (edges included), press and release tracking, the
// message kept but never sent, and both pictures owned.

#include "ui/widgets/IconControl.h"

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>


namespace {

constexpr uint32 kIconMessage = 'icon';

std::atomic<int> sPicturesDestroyed{0};

// A solid picture that counts its destruction.
class Picture : public BBitmap {
public:
	Picture(uint8 red, uint8 green, uint8 blue)
		:
		BBitmap(BRect(0, 0, 17, 15), B_RGBA32)
	{
		uint8* bits = static_cast<uint8*>(Bits());
		for (int32 i = 0; i < BitsLength(); i += 4) {
			bits[i] = blue;
			bits[i + 1] = green;
			bits[i + 2] = red;
			bits[i + 3] = 255;
		}
	}
	~Picture() override { sPicturesDestroyed++; }
};

// Records every message code the window itself handles.
class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame)
		:
		BWindow(frame, "Icons", B_TITLED_WINDOW, 0)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kIconMessage)
			fIconMessages++;
		BWindow::MessageReceived(message);
	}

	std::atomic<int> fIconMessages{0};
};

const rgb_color kRed = make_color(220, 0, 0);
const rgb_color kBlue = make_color(0, 0, 230);


class IconControlTest : public WindowFixture {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 299, 249));
		Open(fWindow);
		fControl = new IconControl(kFrame, "icon", new Picture(220, 0, 0),
			new Picture(0, 0, 230), &fMessage);
		fWindow->AddChild(fControl);
		ShowAndWait(fWindow);
	}

	bool Hovering()
	{
		BAutolock lock(fWindow);
		return fControl->IsHovering();
	}

	bool Pressed()
	{
		BAutolock lock(fWindow);
		return fControl->IsPressed();
	}

	bool ReleasedInside()
	{
		BAutolock lock(fWindow);
		return fControl->ReleasedInside();
	}

	rgb_color Shown()
	{
		std::unique_ptr<BBitmap> frame = Capture(fWindow);
		return frame ? Pixel(frame, 28, 37) : make_color(0, 0, 0, 0);
	}

	void Move(float x, float y, uint32 buttons = 0)
	{
		ASSERT_EQ(WindowTesting::MouseMove(fWindow, BPoint(x, y), buttons), B_OK);
		Idle(fWindow);
	}

	// 18 x 16 pixels, (20, 30) to (37, 45) in the window.
	const BRect kFrame = BRect(20, 30, 37, 45);
	BMessage fMessage = BMessage(kIconMessage);
	RecordingWindow* fWindow = nullptr;
	IconControl* fControl = nullptr;
};

}	// namespace


TEST_F(IconControlTest, Construction_SetsNameModeAndFlags)
{
	BAutolock lock(fWindow);
	EXPECT_STREQ(fControl->Name(), "icon");
	EXPECT_EQ(fControl->ResizingMode(), uint32(B_FOLLOW_ALL));
	EXPECT_EQ(fControl->Flags() & (B_WILL_DRAW | B_NAVIGABLE), uint32(B_WILL_DRAW | B_NAVIGABLE));
	EXPECT_EQ(fControl->Message(), &fMessage);
	EXPECT_FALSE(fControl->IsHovering());
	EXPECT_FALSE(fControl->IsPressed());
}


TEST_F(IconControlTest, Hover_FollowsThePointerEdgesIncluded)
{
	EXPECT_EQ(Shown(), kRed);

	const struct {
		float x;
		float y;
		bool inside;
	} kMoves[] = {
		{28, 37, true},
		{10, 10, false},
		{20, 30, true},		// top-left corner
		{37, 45, true},		// bottom-right corner
		{38, 45, false},
		{37, 46, false},
		{19, 40, false},
		{30, 29, false},
		{37, 30, true},
		{150, 120, false},	// far away in the window still reaches the control
	};
	for (const auto& move : kMoves) {
		SCOPED_TRACE(testing::Message() << move.x << "," << move.y);
		Move(move.x, move.y);
		EXPECT_EQ(Hovering(), move.inside);
		EXPECT_EQ(Shown(), move.inside ? kBlue : kRed);
	}
}


TEST_F(IconControlTest, Press_IsTrackedToTheRelease)
{
	// Pressed and released inside.
	ASSERT_EQ(WindowTesting::MouseMove(fWindow, BPoint(25, 35)), B_OK);
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, BPoint(25, 35)), B_OK);
	Idle(fWindow);
	EXPECT_TRUE(Pressed());
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, BPoint(30, 40)), B_OK);
	Idle(fWindow);
	EXPECT_FALSE(Pressed());
	EXPECT_TRUE(ReleasedInside());

	// Pressed inside, dragged out and released there.
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, BPoint(25, 35)), B_OK);
	Move(90, 100, B_PRIMARY_MOUSE_BUTTON);
	EXPECT_TRUE(Pressed());
	EXPECT_FALSE(Hovering());
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, BPoint(90, 100)), B_OK);
	Idle(fWindow);
	EXPECT_FALSE(Pressed());
	EXPECT_FALSE(ReleasedInside());

	// A press elsewhere in the window is not the control's.
	ASSERT_EQ(WindowTesting::Click(fWindow, BPoint(120, 120)), B_OK);
	Idle(fWindow);
	EXPECT_FALSE(Pressed());
	EXPECT_FALSE(ReleasedInside());

	// Nothing was sent.
	EXPECT_EQ(fWindow->fIconMessages.load(), 0);
	EXPECT_EQ(fMessage.what, kIconMessage);
}


TEST_F(IconControlTest, Destruction_DeletesBothPicturesNotTheMessage)
{
	int before = sPicturesDestroyed.load();
	ASSERT_TRUE(fWindow->Lock());
	ASSERT_TRUE(fControl->RemoveSelf());
	delete fControl;
	fControl = nullptr;
	fWindow->Unlock();
	EXPECT_EQ(sPicturesDestroyed.load(), before + 2);
	EXPECT_EQ(fMessage.what, kIconMessage);

	// Null pictures are allowed and draw nothing.
	ASSERT_TRUE(fWindow->Lock());
	IconControl* empty = new IconControl(kFrame, "empty", nullptr, nullptr, nullptr);
	fWindow->AddChild(empty);
	fWindow->Unlock();
	Move(28, 37);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(empty->IsHovering());
	fWindow->Unlock();
}


TEST_F(IconControlTest, AttachedToWindow_TakesTheParentsColourOrDarkGrey)
{
	BWindow* other = Open(new BWindow(BRect(300, 100, 399, 199), "Colours", B_TITLED_WINDOW, 0));
	BView* parent = new BView(BRect(0, 0, 99, 99), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
	parent->SetViewColor(10, 200, 30);
	other->AddChild(parent);
	IconControl* child = new IconControl(BRect(0, 0, 17, 15), "child", nullptr, nullptr, nullptr);
	IconControl* topLevel = new IconControl(BRect(50, 50, 67, 65), "top", nullptr, nullptr,
		nullptr);
	parent->AddChild(child);
	other->AddChild(topLevel);
	// Before the first Draw, which makes the view colour transparent.
	EXPECT_EQ(child->ViewColor(), make_color(10, 200, 30));
	EXPECT_EQ(topLevel->ViewColor(), make_color(100, 100, 100));
}
