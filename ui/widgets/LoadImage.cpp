/*
 * Decodes image files into new bitmaps, either by running the roster's translation step by step or
 * by leaving it all to the translation kit.
 */
#include "LoadImage.h"

#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>


BBitmap*
LoadBMP(char* path)
{
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return nullptr;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BBitmapStream stream;
	if (roster->Translate(&file, nullptr, nullptr, &stream, B_TRANSLATOR_BITMAP, 0,
			nullptr) < B_OK)
		return nullptr;
	BBitmap* bitmap = nullptr;
	// Detaching takes the bitmap away from the stream, whose destructor would otherwise delete it.
	if (stream.DetachBitmap(&bitmap) != B_OK)
		return nullptr;
	return bitmap;
}


BBitmap*
LoadGFX(const char* path)
{
	return BTranslationUtils::GetBitmap(path, BTranslatorRoster::Default());
}
