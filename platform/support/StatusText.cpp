/*
 * Maps a status code to a fixed English text, falling back to the C library for negated errno
 * values and to "General error" for the rest. A null result is not possible from the literals, so
 * callers can print the text directly.
 */
#include <StatusText.h>

#include <cstring>

const char* status_text(status_t code)
{
	switch (code) {
		case B_OK: return "No error";
		case B_ERROR: return "General error";
		case B_NO_INIT: return "Not initialized";
		case B_BAD_TYPE: return "Bad type";
		case B_NAME_NOT_FOUND: return "Name not found";
		case B_BAD_INDEX: return "Index out of range";
		case B_BAD_THREAD_ID: return "No such thread";
		case B_BAD_THREAD_STATE: return "Thread is in the wrong state";
		case B_BAD_SEM_ID: return "No such semaphore";
		case B_MISMATCHED_VALUES: return "Values do not agree";
		case B_BAD_DATA: return "Bad data";
		case B_BAD_HANDLER: return "No such handler";
		case B_BAD_PORT_ID: return "No such port";
		case B_DUPLICATE_REPLY: return "Duplicate reply";
		case B_MESSAGE_TO_SELF: return "Message sent to self";
		case B_NO_TRANSLATOR: return "No translator for the data";
		case B_ILLEGAL_DATA: return "Illegal data";
		case B_NOT_INITIALIZED: return "Not initialized";
		case B_DONT_DO_THAT: return "Operation not allowed here";
		case B_LAUNCH_FAILED: return "Launch failed";
		case B_APP_NOT_RUNNING: return "Application is not running";
		case B_NO_DISPLAY: return "No display available";
		default: break;
	}
	// The strict lower bound also rules out the smallest integer, whose negation would overflow.
	// For example, -2 becomes strerror(2). That text may be overwritten by a later strerror call.
	if (code < 0 && code > B_PLATFORM_ERROR_BASE) {
		// Negated errno values: the C library has their texts.
		return std::strerror(-code);
	}
	return "General error";
}
