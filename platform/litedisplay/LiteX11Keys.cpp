/*
 * Turns X keysyms into display events, and text back into keysyms, by ranges and tables; the only
 * state is the keycode table in KeyboardMap. KeyboardMap::Keysym resolves a keycode and X state to
 * a keysym once Set has filled that table, while KeysymForText gets one from a piece of text.
 * TranslateKey takes a keysym from either path and tests in order for a modifier, a key with a
 * special byte and a character. The key code is looked up separately, so an event can carry a
 * code, bytes or both.
 */
#include "LiteX11Keys.h"

#include <cstring>

namespace litedisplay {

namespace {

// Keysyms of the keys that are not characters.
enum : uint32_t {
	// Apart from Enter, the keypad names here are its navigation and editing keys; its digits and
	// operators are characters, which KeysymToUnicode handles.
	kBackSpace = 0xff08, kTab = 0xff09, kReturn = 0xff0d, kPause = 0xff13,
	kScrollLock = 0xff14, kEscape = 0xff1b, kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52,
	kRight = 0xff53, kDown = 0xff54, kPrior = 0xff55, kNext = 0xff56, kEnd = 0xff57,
	kPrint = 0xff61, kInsert = 0xff63, kMenu = 0xff67, kModeSwitch = 0xff7e,
	kNumLock = 0xff7f, kKeypadEnter = 0xff8d, kKeypadHome = 0xff95, kKeypadLeft = 0xff96,
	kKeypadUp = 0xff97, kKeypadRight = 0xff98, kKeypadDown = 0xff99, kKeypadPrior = 0xff9a,
	kKeypadNext = 0xff9b, kKeypadEnd = 0xff9c, kKeypadInsert = 0xff9e,
	kKeypadDelete = 0xff9f, kF1 = 0xffbe, kF12 = 0xffc9, kShiftLeft = 0xffe1,
	kShiftRight = 0xffe2, kControlLeft = 0xffe3, kControlRight = 0xffe4,
	kCapsLock = 0xffe5, kMetaLeft = 0xffe7, kMetaRight = 0xffe8, kAltLeft = 0xffe9,
	kAltRight = 0xffea, kSuperLeft = 0xffeb, kSuperRight = 0xffec, kDelete = 0xffff,
	kLeftTab = 0xfe20, kLevel3Shift = 0xfe03,
};

// ISO 8859-2 from 0xa1 up: the Latin-2 keysyms are 0x100 plus these bytes.
const uint16_t kLatin2[] = {
	0x0104, 0x02d8, 0x0141, 0x00a4, 0x013d, 0x015a, 0x00a7, 0x00a8,
	0x0160, 0x015e, 0x0164, 0x0179, 0x00ad, 0x017d, 0x017b, 0x00b0,
	0x0105, 0x02db, 0x0142, 0x00b4, 0x013e, 0x015b, 0x02c7, 0x00b8,
	0x0161, 0x015f, 0x0165, 0x017a, 0x02dd, 0x017e, 0x017c, 0x0154,
	0x00c1, 0x00c2, 0x0102, 0x00c4, 0x0139, 0x0106, 0x00c7, 0x010c,
	0x00c9, 0x0118, 0x00cb, 0x011a, 0x00cd, 0x00ce, 0x010e, 0x0110,
	0x0143, 0x0147, 0x00d3, 0x00d4, 0x0150, 0x00d6, 0x00d7, 0x0158,
	0x016e, 0x00da, 0x0170, 0x00dc, 0x00dd, 0x0162, 0x00df, 0x0155,
	0x00e1, 0x00e2, 0x0103, 0x00e4, 0x013a, 0x0107, 0x00e7, 0x010d,
	0x00e9, 0x0119, 0x00eb, 0x011b, 0x00ed, 0x00ee, 0x010f, 0x0111,
	0x0144, 0x0148, 0x00f3, 0x00f4, 0x0151, 0x00f6, 0x00f7, 0x0159,
	0x016f, 0x00fa, 0x0171, 0x00fc, 0x00fd, 0x0163, 0x02d9,
};

uint32_t UpperLetter(uint32_t keysym)
{
	return keysym >= 'a' && keysym <= 'z' ? keysym - 'a' + 'A' : keysym;
}

// Be key codes of a PC keyboard (what programs look at: function keys,
// arrows, letters and digits), as the Qt server gives them.
int32_t BeKeyCode(uint32_t keysym)
{
	// Each string is one row of keys from left to right, and a letter's index is added to the
	// row's first code: W is at 1 in the top row, so it gives 0x27 + 1 = 0x28.
	static const char kTopRow[] = "QWERTYUIOP";
	static const char kMiddleRow[] = "ASDFGHJKL";
	static const char kBottomRow[] = "ZXCVBNM";
	// Both cases of a letter must give the same code, since the code names the key and not the
	// character.
	uint32_t key = UpperLetter(keysym);
	if (keysym >= kF1 && keysym <= kF12)
		return 0x02 + static_cast<int32_t>(keysym - kF1);
	// Codes follow the keys' places, so 9 gives 0x1a and zero, which comes after it, gets 0x1b in
	// the switch below.
	if (key >= '1' && key <= '9')
		return 0x12 + static_cast<int32_t>(key - '1');
	if (key >= 'A' && key <= 'Z') {
		char letter = static_cast<char>(key);
		if (const char* at = std::strchr(kTopRow, letter))
			return 0x27 + static_cast<int32_t>(at - kTopRow);
		if (const char* at = std::strchr(kMiddleRow, letter))
			return 0x3c + static_cast<int32_t>(at - kMiddleRow);
		if (const char* at = std::strchr(kBottomRow, letter))
			return 0x4c + static_cast<int32_t>(at - kBottomRow);
	}
	// Left and right twins share a code. A keysym without a case gives 0, which TranslateKey
	// stores without treating the key as a failure.
	switch (key) {
		case kEscape: return 0x01;
		case kPrint: return 0x0e;
		case kScrollLock: return 0x0f;
		case kPause: return 0x10;
		case '`': return 0x11;
		case '0': return 0x1b;
		case '-': return 0x1c;
		case '=': return 0x1d;
		case kBackSpace: return 0x1e;
		case kInsert: return 0x1f;
		case kHome: return 0x20;
		case kPrior: return 0x21;
		case kNumLock: return 0x22;
		case kTab:
		case kLeftTab: return 0x26;
		case '[': return 0x31;
		case ']': return 0x32;
		case '\\': return 0x33;
		case kDelete: return 0x34;
		case kEnd: return 0x35;
		case kNext: return 0x36;
		case kCapsLock: return 0x3b;
		case ';': return 0x45;
		case '\'': return 0x46;
		case kReturn: return 0x47;
		case kShiftLeft:
		case kShiftRight: return 0x4b;
		case ',': return 0x53;
		case '.': return 0x54;
		case '/': return 0x55;
		case kUp: return 0x57;
		case kKeypadEnter: return 0x5b;
		case kControlLeft:
		case kControlRight: return 0x5c;
		case kAltLeft:
		case kAltRight: return 0x5d;
		case ' ': return 0x5e;
		case kLevel3Shift:
		case kModeSwitch: return 0x5f;
		case kLeft: return 0x61;
		case kDown: return 0x62;
		case kRight: return 0x63;
		case kMetaLeft:
		case kMetaRight: return 0x66;
		case kMenu: return 0x68;
		default: return 0;
	}
}

// The Be byte of a key that is not a character, or 0.
uint8_t SpecialByte(uint32_t keysym)
{
	// Keypad Enter gives the same byte as Return; the two stay distinct through their key codes,
	// 0x5b and 0x47.
	switch (keysym) {
		case kReturn:
		case kKeypadEnter: return 0x0a;
		case kTab:
		case kLeftTab: return 0x09;
		case kEscape: return 0x1b;
		case kBackSpace: return 0x08;
		case kDelete:
		case kKeypadDelete: return 0x7f;
		case kLeft:
		case kKeypadLeft: return 0x1c;
		case kRight:
		case kKeypadRight: return 0x1d;
		case kUp:
		case kKeypadUp: return 0x1e;
		case kDown:
		case kKeypadDown: return 0x1f;
		case kHome:
		case kKeypadHome: return 0x01;
		case kEnd:
		case kKeypadEnd: return 0x04;
		case kPrior:
		case kKeypadPrior: return 0x0b;
		case kNext:
		case kKeypadNext: return 0x0c;
		case kInsert:
		case kKeypadInsert: return 0x05;
		case kMenu: return 0x10;	// the context menu key, as a function key
		default:
			// F1 to F12 share this one byte, so a receiver needs the key code, 0x02 to 0x0d, to
			// know which was pressed.
			if (keysym >= kF1 && keysym <= kF12)
				return 0x10;
			return 0;
	}
}

// A nonzero result is also how TranslateKey recognises a modifier key. The Shift, Control and Alt
// groups must match those in ModifiersFromX, so that the press itself and later events with the
// key held report the same bits. Right-hand keys report the left-hand bits too.
uint32_t ModifierBit(uint32_t keysym)
{
	switch (keysym) {
		case kShiftLeft:
		case kShiftRight: return kDisplayShiftKey | kDisplayLeftShiftKey;
		case kControlLeft:
		case kControlRight:
			return kDisplayControlKey | kDisplayLeftControlKey | kDisplayCommandKey
				| kDisplayLeftCommandKey;
		case kAltLeft:
		case kAltRight:
		case kLevel3Shift:
		case kModeSwitch: return kDisplayOptionKey | kDisplayLeftOptionKey;
		case kMetaLeft:
		case kMetaRight:
		case kSuperLeft:
		case kSuperRight: return kDisplayMenuKey;
		case kCapsLock: return kDisplayCapsLock;
		case kNumLock: return kDisplayNumLock;
		case kScrollLock: return kDisplayScrollLock;
		default: return 0;
	}
}

// Writes one to four bytes and returns their number, without a terminating NUL, which TranslateKey
// adds. For example 0xe9 becomes 0xc3 0xa9.
int32_t EncodeUtf8(uint32_t character, char* to)
{
	if (character < 0x80) {
		to[0] = static_cast<char>(character);
		return 1;
	}
	if (character < 0x800) {
		to[0] = static_cast<char>(0xc0 | (character >> 6));
		to[1] = static_cast<char>(0x80 | (character & 0x3f));
		return 2;
	}
	if (character < 0x10000) {
		to[0] = static_cast<char>(0xe0 | (character >> 12));
		to[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3f));
		to[2] = static_cast<char>(0x80 | (character & 0x3f));
		return 3;
	}
	to[0] = static_cast<char>(0xf0 | (character >> 18));
	to[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3f));
	to[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3f));
	to[3] = static_cast<char>(0x80 | (character & 0x3f));
	return 4;
}

// One character of UTF-8, or 0 when `text` is not exactly one.
uint32_t DecodeOneUtf8(const char* text)
{
	// The text must not be empty: even for a leading NUL the last check reads the byte after it.
	// KeysymForText returns early for null and empty text.
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	uint32_t character;
	int more;
	if (bytes[0] < 0x80) {
		character = bytes[0];
		more = 0;
	} else if ((bytes[0] & 0xe0) == 0xc0) {
		character = bytes[0] & 0x1f;
		more = 1;
	} else if ((bytes[0] & 0xf0) == 0xe0) {
		character = bytes[0] & 0x0f;
		more = 2;
	} else if ((bytes[0] & 0xf8) == 0xf0) {
		character = bytes[0] & 0x07;
		more = 3;
	} else {
		return 0;
	}
	// A NUL is no continuation byte, so a sequence cut short ends here before anything past the
	// string's end is read.
	for (int i = 1; i <= more; i++) {
		if ((bytes[i] & 0xc0) != 0x80)
			return 0;
		character = (character << 6) | (bytes[i] & 0x3f);
	}
	return bytes[more + 1] == '\0' ? character : 0;
}

// Whether Caps Lock turns `lower` into `upper` (letters of Latin-1 and Latin-2).
bool IsCasePair(uint32_t lower, uint32_t upper)
{
	// Most pairs lie 0x20 apart, such as 0xe9 and 0xc9. 0xf7 is excluded because it and 0xd7 are
	// the division and multiplication signs, which Caps Lock must leave alone.
	if (upper + 0x20 == lower) {
		return (lower >= 'a' && lower <= 'z') || (lower >= 0xe0 && lower <= 0xfe && lower != 0xf7)
			|| (lower >= 0x1e0 && lower <= 0x1fe);
	}
	// The other Latin-2 letters lie 0x10 apart, such as 0x1b1 and 0x1a1.
	return upper + 0x10 == lower && lower >= 0x1b1 && lower <= 0x1bf;
}

bool IsKeypad(uint32_t keysym)
{
	return keysym >= 0xff80 && keysym <= 0xffbd;
}

}	// namespace


// The ranges of printable ASCII and Latin-1 are their own keysyms; the rest are mapped by offset
// or table. A result of 0 makes TranslateKey drop the key.
uint32_t
KeysymToUnicode(uint32_t keysym)
{
	if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
		return keysym;
	// Unicode keysyms are the code point plus 0x01000000. Control characters are refused here, so
	// that they cannot reach a client as typed text.
	if (keysym >= 0x01000000 && keysym <= 0x0110ffff) {
		uint32_t character = keysym - 0x01000000;
		bool control = character < 0x20 || (character >= 0x7f && character < 0xa0);
		return control ? 0 : character;
	}
	if (keysym >= 0x1a1 && keysym <= 0x1ff)
		return kLatin2[keysym - 0x1a1];
	if (keysym == 0x20ac)
		return 0x20ac;
	if (keysym >= 0xffb0 && keysym <= 0xffb9)
		return '0' + (keysym - 0xffb0);
	switch (keysym) {
		case 0xff80: return ' ';
		case 0xffaa: return '*';
		case 0xffab: return '+';
		case 0xffac: return ',';
		case 0xffad: return '-';
		case 0xffae: return '.';
		case 0xffaf: return '/';
		case 0xffbd: return '=';
		default: return 0;
	}
}


// Reverses the mapping for injected input. The modifiers matter for Tab alone, which becomes the
// left-tab keysym when Shift is held.
uint32_t
KeysymForText(const char* text, uint32_t modifiers)
{
	if (text == nullptr || text[0] == '\0')
		return 0;
	unsigned char first = static_cast<unsigned char>(text[0]);
	// A lone control byte stands for a special key and must be caught before decoding, because the
	// check after decoding rejects all control characters. The function key byte 0x10 gives 0, as
	// it does not say which key is meant.
	if (text[1] == '\0' && (first < 0x20 || first == 0x7f)) {
		switch (first) {
			case 0x08: return kBackSpace;
			case 0x09: return modifiers & kDisplayShiftKey ? kLeftTab : kTab;
			case 0x0a: return kReturn;
			case 0x1b: return kEscape;
			case 0x1c: return kLeft;
			case 0x1d: return kRight;
			case 0x1e: return kUp;
			case 0x1f: return kDown;
			case 0x01: return kHome;
			case 0x04: return kEnd;
			case 0x05: return kInsert;
			case 0x0b: return kPrior;
			case 0x0c: return kNext;
			case 0x7f: return kDelete;
			default: return 0;
		}
	}
	uint32_t character = DecodeOneUtf8(text);
	// This also catches the 0 that DecodeOneUtf8 returns for malformed text or for more than one
	// character.
	if (character < 0x20 || character == 0x7f || (character >= 0x80 && character < 0xa0))
		return 0;
	if (character < 0x100)
		return character;
	// Latin-2 characters get their older keysym in preference to the Unicode form: 0x0141 is at
	// index 2, so it gives 0x1a3, which KeysymToUnicode turns back into 0x0141.
	for (uint32_t i = 0; i < sizeof(kLatin2) / sizeof(kLatin2[0]); i++) {
		if (kLatin2[i] == character && character >= 0x100)
			return 0x1a1 + i;
	}
	return 0x01000000 | character;
}


// Each X bit is tested on its own, so groups combine: state 0x0005 gives the Shift and the Control
// groups together.
uint32_t
ModifiersFromX(uint16_t state)
{
	uint32_t result = 0;
	if (state & 0x0001)
		result |= kDisplayShiftKey | kDisplayLeftShiftKey;
	if (state & 0x0004) {
		result |= kDisplayControlKey | kDisplayLeftControlKey | kDisplayCommandKey
			| kDisplayLeftCommandKey;
	}
	if (state & 0x0008)
		result |= kDisplayOptionKey | kDisplayLeftOptionKey;
	if (state & 0x0040)
		result |= kDisplayMenuKey;
	return result;
}


bool
TranslateKey(uint32_t keysym, uint32_t type, uint32_t modifiers, bool repeat,
	display_event* event)
{
	*event = display_event();
	// Modifiers come first and return at once, so they never carry bytes or the repeat flag.
	if (uint32_t bit = ModifierBit(keysym)) {
		// X reports the state before the key; this is the state after.
		if (type == kDisplayKeyDown)
			modifiers |= bit;
		else
			modifiers &= ~bit;
		event->type = kDisplayModifiersChanged;
		event->modifiers = modifiers;
		event->key = BeKeyCode(keysym);
		return true;
	}
	event->type = type;
	event->modifiers = modifiers;
	event->key = BeKeyCode(keysym);
	event->repeat = repeat;
	// Special keys must be handled before characters, because KeysymToUnicode gives 0 for keysyms
	// such as Return and they would be dropped.
	if (uint8_t special = SpecialByte(keysym)) {
		event->bytes[0] = static_cast<char>(special);
		event->byteCount = 1;
		event->rawChar = special;
		return true;
	}
	uint32_t character = KeysymToUnicode(keysym);
	// The event is already partly filled at this point, so callers must go by the result and not
	// by its type.
	if (character < 0x20 || character == 0x7f)
		return false;
	// One character a message, as typed; with Control the letter itself
	// (Ctrl+C is a shortcut for 'c'), as X's keysym already is.
	event->byteCount = EncodeUtf8(character, event->bytes);
	event->bytes[event->byteCount] = '\0';
	// The raw character ignores the case of ASCII letters: both 'C' and 'c' give 'c'. Above ASCII
	// it is the first UTF-8 byte, so 0xe9 gives 0xc3.
	if (character >= 'A' && character <= 'Z')
		event->rawChar = static_cast<int32_t>(character - 'A' + 'a');
	else if (character < 0x7f)
		event->rawChar = static_cast<int32_t>(character);
	else
		event->rawChar = static_cast<uint8_t>(event->bytes[0]);
	return true;
}


// Replaces the whole table. The three values belong together, as _At uses the first keycode and
// the row width to index the keysyms.
void
KeyboardMap::Set(uint8_t firstKeycode, uint8_t keysymsPerKeycode, std::vector<uint32_t> keysyms)
{
	fFirstKeycode = firstKeycode;
	fPerKeycode = keysymsPerKeycode;
	fKeysyms = std::move(keysyms);
}


// The table is one row of keysyms per keycode. With first keycode 8 and 7 columns, keycode 24 in
// column 1 is at 16 * 7 + 1 = 113. Anything outside gives 0, as does every lookup before Set.
uint32_t
KeyboardMap::_At(uint8_t keycode, int column) const
{
	if (keycode < fFirstKeycode || column >= fPerKeycode)
		return 0;
	size_t index = static_cast<size_t>(keycode - fFirstKeycode) * fPerKeycode
		+ static_cast<size_t>(column);
	return index < fKeysyms.size() ? fKeysyms[index] : 0;
}


uint32_t
KeyboardMap::Keysym(uint8_t keycode, uint16_t state) const
{
	// Mod5 selects columns 4 and 5, but only when the key has something in column 4; otherwise it
	// types as if Mod5 were not held.
	int base = (state & 0x0080) && _At(keycode, 4) != 0 ? 4 : 0;
	uint32_t lower = _At(keycode, base);
	uint32_t upper = _At(keycode, base + 1);
	if (upper == 0) {
		// One keysym for the key: a letter's capital is its upper level.
		upper = UpperLetter(lower);
		if (lower >= 'A' && lower <= 'Z')
			lower = lower - 'A' + 'a';
	}
	bool shift = (state & 0x0001) != 0;
	// The keypad's digits are in the upper column, so Num Lock selects that one and Shift goes
	// back to navigation. This has to return before the ordinary Shift rule, which would choose
	// the opposite.
	if ((state & 0x0010) && IsKeypad(upper))
		return shift ? lower : upper;
	// Caps Lock inverts Shift for letters only, so both together give the lower case, and a key
	// such as 1 is unaffected.
	if ((state & 0x0002) && IsCasePair(lower, upper))
		shift = !shift;
	return shift ? upper : lower;
}

}	// namespace litedisplay
