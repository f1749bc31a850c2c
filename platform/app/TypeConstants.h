#pragma once

// Type codes of the values a BMessage field can hold. Each is a
// four-character code; B_ANY_TYPE matches every type in a lookup. The codes
// also appear in flattened messages, so they must never change.

#include <SupportDefs.h>

enum : type_code {
	B_ANY_TYPE = 'ANYT',
	B_BOOL_TYPE = 'BOOL',
	B_CHAR_TYPE = 'CHAR',
	B_INT8_TYPE = 'BYTE',
	B_INT16_TYPE = 'SHRT',
	B_INT32_TYPE = 'LONG',
	B_INT64_TYPE = 'LLNG',
	B_UINT8_TYPE = 'UBYT',
	B_UINT16_TYPE = 'USHT',
	B_UINT32_TYPE = 'ULNG',
	B_UINT64_TYPE = 'ULLG',
	B_FLOAT_TYPE = 'FLOT',
	B_DOUBLE_TYPE = 'DBLE',
	B_SIZE_T_TYPE = 'SIZT',
	B_SSIZE_T_TYPE = 'SSZT',
	B_OFF_T_TYPE = 'OFFT',
	B_TIME_TYPE = 'TIME',
	B_POINTER_TYPE = 'PNTR',
	B_STRING_TYPE = 'CSTR',
	B_MIME_TYPE = 'MIME',
	B_RECT_TYPE = 'RECT',
	B_POINT_TYPE = 'BPNT',
	B_RGB_COLOR_TYPE = 'RGBC',     // four bytes: red, green, blue, alpha
	B_MESSAGE_TYPE = 'MSGG',       // a nested, flattened BMessage
	B_MESSENGER_TYPE = 'MSNG',
	B_REF_TYPE = 'RREF',           // an entry_ref
	B_RAW_TYPE = 'RAWT',
};
