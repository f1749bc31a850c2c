/*
 * Moves bytes between callers and streams, with defaults for stream types that support only part
 * of the interface. Sequential Read() and Write() on a positioned stream call ReadAt() or
 * WriteAt() at Position() and then Seek() past the bytes moved, so both styles share one position.
 * The two memory streams use the same seek arithmetic but differ at the end of their storage: one
 * stops at the caller's buffer size, the other grows its vector. Nothing here locks, so threads
 * that share a stream must synchronise themselves.
 */
#include <DataIO.h>
#include <algorithm>

#include <cstdio>
#include <cstring>
#include <limits>

BDataIO::~BDataIO() = default;

ssize_t BDataIO::Read(void*, size_t)
{
	return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
	return B_UNSUPPORTED;
}

status_t BDataIO::Flush()
{
	return B_OK;
}

// Loops because one Read() may return fewer bytes than asked. The count is stored on failure too:
// for size 10 with reads of 6, 3 and then 0, the caller gets 9 and B_BAD_DATA. Size 0 gives B_OK
// without calling Read().
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	char* out = static_cast<char*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	while (done < size) {
		ssize_t count = Read(out + done, size - done);
		if (count < 0) {
			result = static_cast<status_t>(count);
			break;
		}
		if (count == 0) {
			result = B_BAD_DATA;   // ended early
			break;
		}
		done += static_cast<size_t>(count);
	}
	if (bytesRead != nullptr)
		*bytesRead = done;
	return result;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	const char* in = static_cast<const char*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	while (done < size) {
		ssize_t count = Write(in + done, size - done);
		if (count < 0) {
			result = static_cast<status_t>(count);
			break;
		}
		// Retrying a write that moves nothing could loop forever, for instance on a full
		// BMemoryIO, whose WriteAt() returns 0.
		if (count == 0) {
			result = B_IO_ERROR;
			break;
		}
		done += static_cast<size_t>(count);
	}
	if (bytesWritten != nullptr)
		*bytesWritten = done;
	return result;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t count = ReadAt(position, buffer, size);
	// An error or the end of the data leaves the position where it was.
	if (count > 0)
		Seek(position + count, SEEK_SET);
	return count;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	ssize_t count = WriteAt(position, buffer, size);
	if (count > 0)
		Seek(position + count, SEEK_SET);
	return count;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seek() is not const, hence the cast. The position really moves to the end for a moment and
	// is put back before the result is checked.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t current = Position();
	off_t end = self->Seek(0, SEEK_END);
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return static_cast<status_t>(end);
	*size = end;
	return B_OK;
}

namespace {

// A negative result makes both Seek() methods fail, which covers an unknown mode as well as a
// target before the start. With end 10, SEEK_END and -4 give 6, while -12 gives -2 and is refused.
// There is no upper limit, so a position may lie past the end.
off_t NewPosition(off_t position, uint32 seekMode, off_t current, off_t end)
{
	switch (seekMode) {
		case SEEK_SET: return position;
		case SEEK_CUR: return current + position;
		case SEEK_END: return end + position;
		default: return B_BAD_VALUE;
	}
}

}  // namespace

BMemoryIO::BMemoryIO(void* data, size_t length)
	: fReadOnly(false), fBuffer(static_cast<char*>(data)), fLength(length), fBufferSize(length)
{
}

// The const is cast away only to share one pointer member; fReadOnly makes WriteAt() and SetSize()
// refuse before they change anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
	: fReadOnly(true), fBuffer(const_cast<char*>(static_cast<const char*>(data))),
	  fLength(length), fBufferSize(length)
{
}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (static_cast<size_t>(position) >= fLength)
		return 0;
	size_t count = std::min(size, fLength - static_cast<size_t>(position));
	std::memcpy(buffer, fBuffer + position, count);
	return static_cast<ssize_t>(count);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (static_cast<size_t>(position) >= fBufferSize)
		return 0;
	size_t count = std::min(size, fBufferSize - static_cast<size_t>(position));
	std::memcpy(fBuffer + position, buffer, count);
	// Extends the content within the fixed buffer. After SetSize(4) on a 10-byte buffer, writing 3
	// bytes at 6 makes the length 9, and bytes 4 and 5 show whatever the buffer already held.
	if (static_cast<size_t>(position) + count > fLength)
		fLength = static_cast<size_t>(position) + count;
	return static_cast<ssize_t>(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = NewPosition(position, seekMode, fPosition, static_cast<off_t>(fLength));
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = target;
	return fPosition;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || static_cast<size_t>(size) > fBufferSize)
		return B_BAD_VALUE;
	fLength = static_cast<size_t>(size);
	return B_OK;
}

BMallocIO::BMallocIO() = default;
BMallocIO::~BMallocIO() = default;

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (static_cast<size_t>(position) >= fData.size())
		return 0;
	size_t count = std::min(size, fData.size() - static_cast<size_t>(position));
	std::memcpy(buffer, fData.data() + position, count);
	return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	size_t end = static_cast<size_t>(position) + size;
	// A gap left by seeking past the end is filled with zeros: 2 bytes written at 5 into a 3-byte
	// stream give 7 bytes, with 3 and 4 zero. Growing may move the storage, so fetch Buffer()
	// again afterwards.
	if (end > fData.size())
		fData.resize(end);
	if (size > 0)
		std::memcpy(fData.data() + position, buffer, size);
	return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = NewPosition(position, seekMode, fPosition, static_cast<off_t>(fData.size()));
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = target;
	return fPosition;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	fData.resize(static_cast<size_t>(size));
	// Pulls the position back to the new end, so the next Write() continues there without leaving
	// a gap.
	if (fPosition > size)
		fPosition = size;
	return B_OK;
}
