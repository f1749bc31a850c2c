/*
 * Checks how FrameReader turns a byte stream of length-prefixed frames into payloads passed to a
 * function. Frame() and LengthOnly() build the input with the reader's own encoders, and Collector
 * gathers what comes out. The tests vary where the stream is cut, which lengths are announced and
 * what the function answers.
 */
#include <FrameReader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using BPrivate::FrameReader;

namespace {

std::vector<uint8> Frame(const std::string& payload)
{
	std::vector<uint8> frame;
	FrameReader::AppendFrame(payload.data(), payload.size(), frame);
	return frame;
}


// A prefix with no payload behind it, so a huge length can be announced without allocating that
// much.
std::vector<uint8> LengthOnly(uint32 length)
{
	uint8 bytes[FrameReader::kLengthSize];
	FrameReader::EncodeLength(length, bytes);
	return std::vector<uint8>(bytes, bytes + sizeof(bytes));
}


struct Collector {
	std::vector<std::string> frames;
	FrameReader::FrameFunction Function()
	{
		// Captures this, so the Collector must outlive the returned function.
		return [this](const uint8* payload, size_t size) {
			frames.emplace_back(reinterpret_cast<const char*>(payload), size);
			return B_OK;
		};
	}
};

} // namespace


TEST(FrameReaderTest, Feed_GivesTheSameFramesHoweverTheStreamIsCut)
{
	// The 70000-byte payload is larger than the biggest partial chunk, 4096, so it has to be put
	// together over many Feed calls.
	const std::vector<std::string> payloads = { "a", std::string(70000, 'x'), "third", "z" };
	std::vector<uint8> stream;
	for (const std::string& payload : payloads) {
		std::vector<uint8> frame = Frame(payload);
		stream.insert(stream.end(), frame.begin(), frame.end());
	}

	// From everything at once, where one call yields four frames, down to single bytes, where each
	// boundary between bytes is a cut.
	for (size_t chunk : { stream.size(), size_t(1), size_t(3), size_t(4096) }) {
		SCOPED_TRACE(chunk);
		FrameReader reader;
		Collector collector;
		for (size_t offset = 0; offset < stream.size(); offset += chunk) {
			// The last piece may be shorter than the chunk.
			size_t size = std::min(chunk, stream.size() - offset);
			ASSERT_EQ(B_OK, reader.Feed(stream.data() + offset, size, collector.Function()));
		}
		EXPECT_EQ(payloads, collector.frames);
		EXPECT_FALSE(reader.IsInsideFrame());
	}
}


TEST(FrameReaderTest, Feed_RefusesLengthOutsideBoundsAsSoonAsItIsRead)
{
	struct Case {
		uint32 length;
		bool accepted;
	};
	// Both edges are tried from each side: 0 and 1, then the maximum and one more. The largest
	// uint32 would expose a size sum that wraps around.
	const Case cases[] = {
		{ 0, false },
		{ 1, true },
		{ FrameReader::kMaxFrameSize, true },
		{ FrameReader::kMaxFrameSize + 1, false },
		{ 100 * 1024 * 1024, false },
		{ 0xffffffff, false },
	};
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.length);
		FrameReader reader;
		Collector collector;
		std::vector<uint8> prefix = LengthOnly(testCase.length);
		status_t status = reader.Feed(prefix.data(), prefix.size(), collector.Function());
		if (testCase.accepted) {
			EXPECT_EQ(B_OK, status);
			// An accepted length alone leaves the reader waiting for its payload.
			EXPECT_TRUE(reader.IsInsideFrame());
		} else {
			EXPECT_EQ(B_BAD_DATA, status);
			EXPECT_EQ(testCase.length, reader.BadLength());
			// Once refused, nothing more is taken, not even a valid frame.
			std::vector<uint8> good = Frame("ok");
			EXPECT_EQ(B_BAD_DATA, reader.Feed(good.data(), good.size(), collector.Function()));
			EXPECT_TRUE(collector.frames.empty());
		}
	}
}


TEST(FrameReaderTest, Feed_StopsAtTheFrameItsFunctionRefuses)
{
	std::vector<uint8> stream;
	for (const char* payload : { "one", "bad", "three" }) {
		std::vector<uint8> frame = Frame(payload);
		stream.insert(stream.end(), frame.begin(), frame.end());
	}
	FrameReader reader;
	std::vector<std::string> seen;
	status_t status = reader.Feed(stream.data(), stream.size(),
		[&seen](const uint8* payload, size_t size) {
			seen.emplace_back(reinterpret_cast<const char*>(payload), size);
			return seen.back() == "bad" ? B_BAD_DATA : B_OK;
		});
	EXPECT_EQ(B_BAD_DATA, status);
	// The refused frame has itself been delivered, but "three" has not, although it was in the
	// same Feed call.
	EXPECT_EQ((std::vector<std::string>{ "one", "bad" }), seen);
}


TEST(FrameReaderTest, IsInsideFrame_TellsWhetherAnEndWouldCutAFrame)
{
	std::vector<uint8> frame = Frame("hello");
	Collector collector;
	for (size_t cut = 0; cut <= frame.size(); cut++) {
		SCOPED_TRACE(cut);
		FrameReader reader;
		ASSERT_EQ(B_OK, reader.Feed(frame.data(), cut, collector.Function()));
		// Only the two ends count as outside: at cut 0 nothing was fed, and at the full size
		// "hello" is complete. A cut within the length prefix is already inside.
		EXPECT_EQ(cut != 0 && cut != frame.size(), reader.IsInsideFrame());
	}
}
