#include <UTF8.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// iconv names, indexed by the conversion constants; null: not offered.
constexpr const char* kCharsetNames[] = {
	"ISO-8859-1",
	"ISO-8859-2",
	"ISO-8859-3",
	"ISO-8859-4",
	"ISO-8859-5",
	"ISO-8859-6",
	"ISO-8859-7",
	"ISO-8859-8",
	"ISO-8859-9",
	"ISO-8859-10",
	"MACINTOSH",
	"SHIFT_JIS",
	"EUC-JP",
	nullptr,
	"CP1252",
	"UCS-2BE",
	"KOI8-R",
	"CP1251",
	"CP866",
	"CP437",
	"EUC-KR",
	"ISO-8859-13",
	"ISO-8859-14",
	"ISO-8859-15",
	"BIG5",
	"GBK",
	"UTF-16BE",
	"CP1250",
};

constexpr size_t kCharsetCount = sizeof(kCharsetNames) / sizeof(kCharsetNames[0]);

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Opening a converter costs far more than a short conversion, so each thread
// keeps the ones it has used.
class ConverterCache {
public:
	ConverterCache()
	{
		fToUtf8.fill(kNoConverter);
		fFromUtf8.fill(kNoConverter);
	}

	~ConverterCache()
	{
		for (iconv_t converter : fToUtf8) {
			if (converter != kNoConverter)
				iconv_close(converter);
		}
		for (iconv_t converter : fFromUtf8) {
			if (converter != kNoConverter)
				iconv_close(converter);
		}
	}

	iconv_t Get(uint32 encoding, bool toUtf8)
	{
		iconv_t& slot = toUtf8 ? fToUtf8[encoding] : fFromUtf8[encoding];
		if (slot == kNoConverter) {
			const char* name = kCharsetNames[encoding];
			slot = toUtf8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
		}
		if (slot != kNoConverter)
			iconv(slot, nullptr, nullptr, nullptr, nullptr);
		return slot;
	}

private:
	std::array<iconv_t, kCharsetCount> fToUtf8;
	std::array<iconv_t, kCharsetCount> fFromUtf8;
};

thread_local ConverterCache sConverters;

// The character `substitute` (taken as a Latin-1 code) in UTF-8.
size_t SubstituteInUtf8(char substitute, char* out)
{
	unsigned char code = static_cast<unsigned char>(substitute);
	if (code < 0x80) {
		out[0] = static_cast<char>(code);
		return 1;
	}
	out[0] = static_cast<char>(0xC0 | (code >> 6));
	out[1] = static_cast<char>(0x80 | (code & 0x3F));
	return 2;
}

enum class Utf8Kind { kValid, kInvalid, kIncomplete };

// Looks at the UTF-8 sequence at `text`. For kValid and kInvalid, *length is
// how many bytes to take: the whole character, or the longest start of a
// sequence that could have been valid (at least one byte).
Utf8Kind ExamineUtf8(const unsigned char* text, size_t available, size_t* length)
{
	unsigned char lead = text[0];
	size_t needed;
	unsigned char low = 0x80;
	unsigned char high = 0xBF;
	if (lead < 0x80) {
		*length = 1;
		return Utf8Kind::kValid;
	} else if (lead >= 0xC2 && lead <= 0xDF) {
		needed = 1;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		needed = 2;
		if (lead == 0xE0)
			low = 0xA0;
		else if (lead == 0xED)
			high = 0x9F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		needed = 3;
		if (lead == 0xF0)
			low = 0x90;
		else if (lead == 0xF4)
			high = 0x8F;
	} else {
		*length = 1;
		return Utf8Kind::kInvalid;
	}

	for (size_t i = 1; i <= needed; i++) {
		if (i >= available)
			return Utf8Kind::kIncomplete;
		unsigned char byte = text[i];
		unsigned char min = i == 1 ? low : 0x80;
		unsigned char max = i == 1 ? high : 0xBF;
		if (byte < min || byte > max) {
			*length = i;
			return Utf8Kind::kInvalid;
		}
	}
	*length = needed + 1;
	return Utf8Kind::kValid;
}

status_t CheckArguments(uint32 encoding, const char* src, const int32* srcLen,
	const char* dst, const int32* dstLen)
{
	if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr
		|| *srcLen < 0 || *dstLen < 0 || encoding >= kCharsetCount
		|| kCharsetNames[encoding] == nullptr) {
		return B_BAD_VALUE;
	}
	return B_OK;
}

}  // namespace


status_t convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen,
	char* dst, int32* dstLen, int32* state, char substitute)
{
	status_t status = CheckArguments(srcEncoding, src, srcLen, dst, dstLen);
	if (status != B_OK)
		return status;
	iconv_t converter = sConverters.Get(srcEncoding, true);
	if (converter == kNoConverter)
		return B_UNSUPPORTED;
	if (state != nullptr)
		*state = 0;

	char replacement[2];
	size_t replacementLength = SubstituteInUtf8(substitute, replacement);

	char* in = const_cast<char*>(src);
	size_t inLeft = static_cast<size_t>(*srcLen);
	char* out = dst;
	size_t outLeft = static_cast<size_t>(*dstLen);
	while (inLeft > 0) {
		if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
			break;
		// E2BIG: the output is full. EINVAL: an incomplete sequence ends the
		// input; it stays for the next call.
		if (errno != EILSEQ)
			break;
		if (outLeft < replacementLength)
			break;
		memcpy(out, replacement, replacementLength);
		out += replacementLength;
		outLeft -= replacementLength;
		in++;
		inLeft--;
	}

	*srcLen = static_cast<int32>(in - src);
	*dstLen = static_cast<int32>(out - dst);
	return B_OK;
}


status_t convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen,
	char* dst, int32* dstLen, int32* state, char substitute)
{
	status_t status = CheckArguments(dstEncoding, src, srcLen, dst, dstLen);
	if (status != B_OK)
		return status;
	iconv_t converter = sConverters.Get(dstEncoding, false);
	if (converter == kNoConverter)
		return B_UNSUPPORTED;
	if (state != nullptr)
		*state = 0;

	// The substitute in the target character set (two bytes in UTF-16).
	char replacement[8];
	size_t replacementLength;
	{
		char utf8[2];
		size_t utf8Length = SubstituteInUtf8(substitute, utf8);
		char* in = utf8;
		char* out = replacement;
		size_t outLeft = sizeof(replacement);
		if (iconv(converter, &in, &utf8Length, &out, &outLeft) == static_cast<size_t>(-1)) {
			replacement[0] = substitute;
			replacementLength = 1;
		} else {
			replacementLength = sizeof(replacement) - outLeft;
		}
		iconv(converter, nullptr, nullptr, nullptr, nullptr);
	}

	char* in = const_cast<char*>(src);
	size_t inLeft = static_cast<size_t>(*srcLen);
	char* out = dst;
	size_t outLeft = static_cast<size_t>(*dstLen);
	while (inLeft > 0) {
		if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
			break;
		if (errno != EILSEQ && errno != EINVAL)
			break;   // E2BIG: the output is full
		size_t length = 0;
		Utf8Kind kind = ExamineUtf8(reinterpret_cast<const unsigned char*>(in), inLeft,
			&length);
		if (kind == Utf8Kind::kIncomplete)
			break;   // kept for the next call
		// A character the target lacks, or bytes that are no UTF-8.
		if (outLeft < replacementLength)
			break;
		memcpy(out, replacement, replacementLength);
		out += replacementLength;
		outLeft -= replacementLength;
		in += length;
		inLeft -= length;
	}

	*srcLen = static_cast<int32>(in - src);
	*dstLen = static_cast<int32>(out - dst);
	return B_OK;
}
