// X's keys as the light display gives them to windows: keysyms to Be bytes,
// key codes and modifier changes, and a keyboard map's levels (Shift, Caps
// Lock, Num Lock, AltGr), as a real X keyboard reports them.

#include "platform/litedisplay/LiteX11Keys.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace litedisplay;

namespace {

TEST(LiteKeysTest, Keysyms_BecomeBeBytesAndKeyCodes)
{
	struct Case {
		uint32_t keysym;
		const char* bytes;
		int32_t key;
		int32_t rawChar;
	};
	const Case cases[] = {
		{0xff51, "\x1c", 0x61, 0x1c},		// Left
		{0xff54, "\x1f", 0x62, 0x1f},		// Down
		{0xff0d, "\n", 0x47, 0x0a},			// Return
		{0xff8d, "\n", 0x5b, 0x0a},			// KP_Enter
		{0xff1b, "\x1b", 0x01, 0x1b},		// Escape
		{0xff09, "\t", 0x26, 0x09},			// Tab
		{0xfe20, "\t", 0x26, 0x09},			// ISO_Left_Tab (Shift+Tab)
		{0xff08, "\x08", 0x1e, 0x08},		// BackSpace
		{0xffff, "\x7f", 0x34, 0x7f},		// Delete
		{0xff50, "\x01", 0x20, 0x01},		// Home
		{0xff57, "\x04", 0x35, 0x04},		// End
		{0xff55, "\x0b", 0x21, 0x0b},		// Prior
		{0xff56, "\x0c", 0x36, 0x0c},		// Next
		{0xff9c, "\x04", 0, 0x04},			// KP_End
		{0xffbe, "\x10", 0x02, 0x10},		// F1
		{0xffc9, "\x10", 0x0d, 0x10},		// F12
		{'a', "a", 0x3c, 'a'},
		{'Q', "Q", 0x27, 'q'},
		{'7', "7", 0x18, '7'},
		{'0', "0", 0x1b, '0'},
		{' ', " ", 0x5e, ' '},
		{'!', "!", 0, '!'},
		{0xe9, "é", 0, 0xc3},				// eacute (Latin-1)
		{0x1b1, "ą", 0, 0xc4},				// aogonek (Latin-2)
		{0x1bf, "ż", 0, 0xc5},				// zabovedot
		{0x1a3, "Ł", 0, 0xc5},				// Lstroke
		{0x1000107, "ć", 0, 0xc4},			// a Unicode keysym
		{0x100263a, "☺", 0, 0xe2},
		{0x10000e9, "é", 0, 0xc3},			// Latin-1 as a Unicode keysym
		{0x20ac, "€", 0, 0xe2},				// EuroSign
		{0xffb7, "7", 0, '7'},				// KP_7
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << test.keysym);
		display_event event;
		ASSERT_TRUE(TranslateKey(test.keysym, kDisplayKeyDown, 0, false, &event));
		EXPECT_EQ(event.type, static_cast<uint32_t>(kDisplayKeyDown));
		EXPECT_STREQ(event.bytes, test.bytes);
		EXPECT_EQ(event.byteCount, static_cast<int32_t>(std::strlen(test.bytes)));
		EXPECT_EQ(event.key, test.key);
		EXPECT_EQ(event.rawChar, test.rawChar);
	}
	display_event event;
	EXPECT_FALSE(TranslateKey(0x1008ff13, kDisplayKeyDown, 0, false, &event));	// a volume key
	EXPECT_FALSE(TranslateKey(0, kDisplayKeyDown, 0, false, &event));
	EXPECT_FALSE(TranslateKey(0x1000085, kDisplayKeyDown, 0, false, &event));	// a C1 control
}

TEST(LiteKeysTest, ModifierKeys_ReportTheStateAfterThem)
{
	struct Case {
		uint32_t keysym;
		uint32_t type;
		uint32_t before;
		uint32_t after;
		int32_t key;
	};
	uint32_t shift = kDisplayShiftKey | kDisplayLeftShiftKey;
	uint32_t control = kDisplayControlKey | kDisplayLeftControlKey | kDisplayCommandKey
		| kDisplayLeftCommandKey;
	uint32_t option = kDisplayOptionKey | kDisplayLeftOptionKey;
	const Case cases[] = {
		{0xffe1, kDisplayKeyDown, 0, shift, 0x4b},
		{0xffe2, kDisplayKeyUp, shift, 0, 0x4b},
		{0xffe3, kDisplayKeyDown, shift, shift | control, 0x5c},
		{0xffe9, kDisplayKeyDown, 0, option, 0x5d},
		{0xfe03, kDisplayKeyDown, 0, option, 0x5f},		// AltGr
		{0xffeb, kDisplayKeyDown, 0, kDisplayMenuKey, 0},	// Super
		{0xffe5, kDisplayKeyDown, 0, kDisplayCapsLock, 0x3b},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << test.keysym);
		display_event event;
		ASSERT_TRUE(TranslateKey(test.keysym, test.type, test.before, false, &event));
		EXPECT_EQ(event.type, static_cast<uint32_t>(kDisplayModifiersChanged));
		EXPECT_EQ(event.modifiers, test.after);
		EXPECT_EQ(event.key, test.key);
		EXPECT_EQ(event.byteCount, 0);
	}
	EXPECT_EQ(ModifiersFromX(0x0001 | 0x0004 | 0x0008 | 0x0040 | 0x0010),
		shift | control | option | kDisplayMenuKey);
}

TEST(LiteKeysTest, TextForInjection_FindsTheKeysymThatTypesIt)
{
	struct Case {
		const char* text;
		uint32_t modifiers;
		uint32_t keysym;
	};
	const Case cases[] = {
		{"a", 0, 'a'}, {"\n", 0, 0xff0d}, {"\t", 0, 0xff09}, {"\t", kDisplayShiftKey, 0xfe20},
		{"\x1c", 0, 0xff51}, {"\x7f", 0, 0xffff}, {"é", 0, 0xe9}, {"ą", 0, 0x1b1},
		{"Ż", 0, 0x1af}, {"ć", 0, 0x1e6}, {"€", 0, 0x10020ac}, {"😀", 0, 0x101f600},
		{"\x02", 0, 0}, {"ab", 0, 0}, {"", 0, 0}, {"\xc5", 0, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.text);
		EXPECT_EQ(KeysymForText(test.text, test.modifiers), test.keysym);
		if (test.keysym != 0 && test.keysym < 0xfe00) {
			EXPECT_NE(KeysymToUnicode(test.keysym), 0u);
		}
	}
}

TEST(LiteKeysTest, KeyboardMap_PicksTheLevelTheModifiersSelect)
{
	// Keycodes 10.., four... six keysyms each, as a Polish layout gives them:
	// 10: a A ą Ą (AltGr in columns 4 and 5), 11: 1 !, 12: KP_Home KP_7,
	// 13: z (one keysym only), 14: ż Ż as a key of its own.
	const uint32_t none = 0;
	std::vector<uint32_t> keysyms = {
		'a', 'A', 'a', 'A', 0x1b1, 0x1a1,
		'1', '!', '1', '!', none, none,
		0xff95, 0xffb7, none, none, none, none,
		'z', none, none, none, none, none,
		0x1bf, 0x1af, none, none, none, none,
	};
	KeyboardMap map;
	map.Set(10, 6, keysyms);
	struct Case {
		uint8_t keycode;
		uint16_t state;
		uint32_t keysym;
	};
	const uint16_t kShift = 0x1, kLock = 0x2, kNumLock = 0x10, kAltGr = 0x80;
	const Case cases[] = {
		{10, 0, 'a'}, {10, kShift, 'A'}, {10, kLock, 'A'}, {10, kShift | kLock, 'a'},
		{10, kAltGr, 0x1b1}, {10, kAltGr | kShift, 0x1a1}, {10, kAltGr | kLock, 0x1a1},
		{11, 0, '1'}, {11, kShift, '!'}, {11, kLock, '1'}, {11, kAltGr, '1'},
		{12, 0, 0xff95}, {12, kNumLock, 0xffb7}, {12, kNumLock | kShift, 0xff95},
		{13, 0, 'z'}, {13, kShift, 'Z'}, {13, kLock, 'Z'},
		{14, 0, 0x1bf}, {14, kLock, 0x1af},
		{9, 0, 0}, {200, 0, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << int(test.keycode) << " state " << test.state);
		EXPECT_EQ(map.Keysym(test.keycode, test.state), test.keysym);
	}
}

}	// namespace
