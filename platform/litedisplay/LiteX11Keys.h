#pragma once

// Keys as X names them (keysyms) turned into the Be bytes, key codes and
// modifiers the display's clients take, the way the Qt display server makes
// them: special keys as their Be control bytes (B_ENTER 0x0a, arrows
// 0x1c..0x1f, function keys B_FUNCTION_KEY 0x10), characters as UTF-8 (the
// keysyms of Latin-1, Latin-2 and Unicode), modifier keys as
// kDisplayModifiersChanged. Plain functions, no X connection: real key
// events (LiteX11) and DisplayTesting's injected ones take the same path.

#include <DisplayDefs.h>

#include <cstdint>
#include <vector>

namespace litedisplay {

// The character a keysym types (0 for none).
uint32_t KeysymToUnicode(uint32_t keysym);
// The keysym that types `text` (one UTF-8 character, or a kDisplayKey*
// byte); 0 when there is none.
uint32_t KeysymForText(const char* text, uint32_t modifiers);
// X's modifier state (Shift, Lock, Control, Mod1 = Alt, Mod4 = Super).
uint32_t ModifiersFromX(uint16_t state);

// Fills `event` for a press (kDisplayKeyDown) or release (kDisplayKeyUp)
// of `keysym` with `modifiers` held before it. A modifier key becomes
// kDisplayModifiersChanged with the state after it. False: the key gives
// nothing (a media key, say).
bool TranslateKey(uint32_t keysym, uint32_t type, uint32_t modifiers, bool repeat,
	display_event* event);

// The keyboard's keycode -> keysyms table (xcb_get_keyboard_mapping).
class KeyboardMap {
public:
	void Set(uint8_t firstKeycode, uint8_t keysymsPerKeycode, std::vector<uint32_t> keysyms);
	// The keysym a keycode gives with X's modifier `state`: the level
	// Shift (or Caps Lock for letters, Num Lock for the keypad) selects,
	// the third and fourth with Mod5 (AltGr).
	uint32_t Keysym(uint8_t keycode, uint16_t state) const;

private:
	uint32_t _At(uint8_t keycode, int column) const;

	uint8_t fFirstKeycode = 0;
	uint8_t fPerKeycode = 0;
	std::vector<uint32_t> fKeysyms;
};

}	// namespace litedisplay
