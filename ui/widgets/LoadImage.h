#pragma once

// Loading a picture from an image file (PNG, JPEG, BMP, GIF ...) through the
// translation kit. Both return a new bitmap that the caller owns, or null
// when the file cannot be opened or is not a picture the kit can decode.

class BBitmap;

// Translates the file into a bitmap stream with the default roster.
BBitmap* LoadBMP(char* path);

// What BTranslationUtils::GetBitmap gives for the path.
BBitmap* LoadGFX(const char* path);
