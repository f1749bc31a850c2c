/*
 * Loads a picture by opening the path if needed, translating into a temporary BBitmapStream and
 * detaching its bitmap.
 */
#include "TranslationUtils.h"

#include "BitmapStream.h"
#include "TranslatorRoster.h"

#include <File.h>


BBitmap*
BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster* roster)
{
	return GetBitmapFile(path, roster);
}


BBitmap*
BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
	if (path == nullptr)
		return nullptr;
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return nullptr;
	return GetBitmap(&file, roster);
}


BBitmap*
BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
	if (stream == nullptr)
		return nullptr;
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	BBitmapStream bitmapStream;
	// The bitmap exists once the header is accepted, so this status tells whether the pixels
	// followed. On failure the stream's destructor deletes it.
	if (roster->Translate(stream, nullptr, nullptr, &bitmapStream, B_TRANSLATOR_BITMAP) != B_OK)
		return nullptr;
	BBitmap* bitmap = nullptr;
	if (bitmapStream.DetachBitmap(&bitmap) != B_OK)
		return nullptr;
	return bitmap;
}
