#pragma once

// BTranslationUtils: one-call loading of a picture file as a bitmap.

class BBitmap;
class BPositionIO;
class BTranslatorRoster;


class BTranslationUtils {
public:
	// The picture in the file at path (or read from the stream), as a new
	// bitmap the caller owns; null when the file cannot be opened or does
	// not translate. A null roster means the default one.
	static BBitmap* GetBitmap(const char* path, BTranslatorRoster* roster = nullptr);
	static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);
	static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr);
};
