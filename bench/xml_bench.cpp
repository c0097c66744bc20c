// Unescaping one large stored value (10 MB, the kind a runaway reply can
// carry) with XMLdecode, against the row-by-row table pass over the same
// text, measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "kxXMLutils.h"
#include "support/orderedTableDecode.h"

namespace {

// Stored text as the server writes it: words, escaped blanks and line
// breaks, "&" forms, now and then a doubled "&amp;lt;".
const std::string& StoredValue() {
  static const std::string value = [] {
    const std::string piece = XMLencode("Main Street & \"Co\" <Ltd>\r\n\xC2\xA9 2024 ") + "&amp;lt;";
    std::string text;
    text.reserve(10'000'000 + piece.size());
    while (text.size() < 10'000'000) text.append(piece);
    return text;
  }();
  return value;
}

void BM_XMLdecode(benchmark::State& state) {
  const std::string& value = StoredValue();
  for (auto _ : state) benchmark::DoNotOptimize(XMLdecode(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(value.size()));
}
BENCHMARK(BM_XMLdecode)->Unit(benchmark::kMillisecond);

void BM_OrderedTableDecode(benchmark::State& state) {
  const std::string& value = StoredValue();
  for (auto _ : state) benchmark::DoNotOptimize(OrderedTableDecode(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(value.size()));
}
BENCHMARK(BM_OrderedTableDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
