// fromISO2 and toISO2 on 1 MB of text.

#include "model/TextConversion.h"

#include <String.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr size_t kTextSize = 1 << 20;

// Polish prose in ISO-8859-2 (with Windows-1250 letters mixed in).
std::string EightBitText()
{
	const std::string sentence = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 "
		"i p\xB1k \xB6wie\xBFy. ";
	std::string text;
	// Whole sentences overshoot the size, so the resize below trims the text to exactly kTextSize
	// bytes.
	while (text.size() < kTextSize)
		text += sentence;
	text.resize(kTextSize);
	return text;
}

void BM_FromISO2(benchmark::State& state)
{
	std::string text = EightBitText();
	for (auto _ : state) {
		std::unique_ptr<BString> converted(fromISO2(text.c_str()));
		// Using the result keeps the compiler from dropping the conversion.
		benchmark::DoNotOptimize(converted->Length());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FromISO2)->Unit(benchmark::kMillisecond);

void BM_ToISO2(benchmark::State& state)
{
	// Made ahead of the loop, so that only toISO2 is timed.
	std::unique_ptr<BString> utf8(fromISO2(EightBitText().c_str()));
	for (auto _ : state) {
		std::unique_ptr<BString> converted(toISO2(utf8->String()));
		benchmark::DoNotOptimize(converted->Length());
	}
	// Counts UTF-8 input bytes, more than kTextSize because each Polish letter takes two.
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8->Length()));
}
BENCHMARK(BM_ToISO2)->Unit(benchmark::kMillisecond);

}  // namespace
