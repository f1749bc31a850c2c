#pragma once

// Recognising picture files and checking that they are whole, from their
// bytes alone. Private to the translation kit.

#include <SupportDefs.h>

#include <cstddef>

enum class ImageFormat { kUnknown, kPNG, kJPEG, kGIF, kBMP };

ImageFormat image_file_format(const unsigned char* bytes, size_t size);

// Whether the file's structure is complete: every PNG chunk present up to
// IEND, the JPEG segments up to EOI, the GIF blocks up to the trailer, the
// BMP pixel rows its header declares.
bool image_file_is_complete(ImageFormat format, const unsigned char* bytes, size_t size);

// The four-character code of the format for translator_info, and its MIME type.
uint32 image_format_code(ImageFormat format);
const char* image_format_mime(ImageFormat format);
