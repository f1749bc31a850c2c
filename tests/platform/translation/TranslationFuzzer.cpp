// Feeds arbitrary bytes to the translation kit as a picture file.

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

#include <cstddef>
#include <cstdint>


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	BMemoryIO source(bytes, size);
	BBitmapStream stream;
	if (BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &stream,
			B_TRANSLATOR_BITMAP) != B_OK)
		return 0;
	BBitmap* bitmap = nullptr;
	if (stream.DetachBitmap(&bitmap) == B_OK)
		delete bitmap;
	return 0;
}
