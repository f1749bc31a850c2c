/*
 * Decodes an image file held in memory through QImageReader and copies the result out as plain
 * bytes. The pixel limit is checked on the size the file declares and again on the picture
 * actually read. The caller's image is emptied once the arguments pass and filled only after the
 * last check, so a failed decode leaves it empty.
 */
#include "DisplayImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <limits>


display_status
DisplayImageDecoder::Decode(const void* data, size_t size, int64_t maxPixels,
	display_image* image)
{
	if (image == nullptr || data == nullptr || maxPixels <= 0
		|| size > size_t(std::numeric_limits<int>::max()))
		return kDisplayBadValue;
	*image = display_image();

	// Wraps the caller's bytes without copying them, so they must stay valid until the call
	// returns.
	QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
	QBuffer buffer(&bytes);
	if (!buffer.open(QIODevice::ReadOnly))
		return kDisplayError;
	QImageReader reader(&buffer);
	reader.setDecideFormatFromContent(true);
	// Megabytes for the decoded picture, as the reader counts them, with
	// room for the reader's own 32-bit working copy.
	int64_t limitMegabytes = (maxPixels * 4 + (1 << 20) - 1) / (1 << 20) + 1;
	// For maxPixels = 1,000,000 the limit is 4 + 1 = 5. It is at least 2, never the 0 that
	// QImageReader takes as no limit.
	reader.setAllocationLimit(int(std::min<int64_t>(limitMegabytes, 1 << 20)));

	QSize declared = reader.size();
	if (!declared.isValid() || declared.width() <= 0 || declared.height() <= 0
		|| int64_t(declared.width()) * declared.height() > maxPixels)
		return kDisplayBadValue;

	QImage decoded;
	if (!reader.read(&decoded) || decoded.isNull())
		return kDisplayError;
	if (int64_t(decoded.width()) * decoded.height() > maxPixels)
		return kDisplayBadValue;

	bool hasAlpha = decoded.hasAlphaChannel();
	// Both formats hold one QRgb a pixel, which the loop below relies on; ARGB32 keeps the alpha
	// unpremultiplied.
	QImage converted = decoded.convertToFormat(
		hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
	if (converted.isNull())
		return kDisplayError;

	image->width = converted.width();
	image->height = converted.height();
	image->hasAlpha = hasAlpha;
	image->pixels.resize(size_t(image->width) * image->height * 4);
	uint8_t* out = image->pixels.data();
	for (int y = 0; y < converted.height(); y++) {
		const QRgb* row = reinterpret_cast<const QRgb*>(converted.constScanLine(y));
		for (int x = 0; x < converted.width(); x++) {
			QRgb pixel = row[x];
			*out++ = uint8_t(qBlue(pixel));
			*out++ = uint8_t(qGreen(pixel));
			*out++ = uint8_t(qRed(pixel));
			*out++ = hasAlpha ? uint8_t(qAlpha(pixel)) : 255;
		}
	}
	return kDisplayOK;
}
