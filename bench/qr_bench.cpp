// QR code of the detail page: time per symbol to encode a link and paint it
// (DrawQRCode), and to do that and write the PNG. The reference is writing
// an already painted bitmap of the same size, so the encoder's share of the
// total shows in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kxQRCode.h"

namespace {

std::string xUrl(std::size_t aLength) {
  std::string url = "https://library.example.org/catalogue/detail?record=";
  for (std::size_t i = 0; url.size() < aLength; ++i) url += static_cast<char>('a' + i % 26);
  return url.substr(0, aLength);
}

std::string xLatin1Text(std::size_t aCharacters) {
  const std::u32string words[] = {U"Biblioth\u00E8que ", U"Sch\u00FCler ", U"a\u00F1o ",
                                  U"\u00C6r\u00F8 ",     U"livre ",         U"\u00DF "};
  std::u32string text;
  for (std::size_t i = 0; text.size() < aCharacters; ++i) text += words[i % 6];
  text.resize(aCharacters);
  return CodePointsToUTF8(text);
}

const std::string& xText(int aCase) {
  static const std::string texts[] = {xUrl(60), xUrl(300), xLatin1Text(1000)};
  return texts[aCase];
}

const char* const kLabels[] = {"url60", "url300", "latin1_1000"};

std::filesystem::path xOutput() {
  return std::filesystem::temp_directory_path() /
         ("qr_bench_" + std::to_string(::getpid()) + ".png");
}

void xVersionCounter(benchmark::State& aState, const TBitmap& aBitmap) {
  aState.counters["version"] = (aBitmap.Width() / 2 - 8 - 17) / 4;
  aState.SetItemsProcessed(aState.iterations());
  aState.SetLabel(kLabels[aState.range(0)]);
}

void BM_DrawQRCode(benchmark::State& aState) {
  const std::string& text = xText(static_cast<int>(aState.range(0)));
  TBitmap bitmap;
  for (auto _ : aState) {
    TBitmap fresh;
    DrawQRCode(text, fresh);
    benchmark::DoNotOptimize(fresh);
    bitmap = std::move(fresh);
  }
  xVersionCounter(aState, bitmap);
}

void BM_DrawQRCodeAndWritePNG(benchmark::State& aState) {
  const std::string& text = xText(static_cast<int>(aState.range(0)));
  const std::filesystem::path output = xOutput();
  TBitmap bitmap;
  for (auto _ : aState) {
    TBitmap fresh;
    DrawQRCode(text, fresh);
    fresh.SaveToFile(output);
    bitmap = std::move(fresh);
  }
  std::filesystem::remove(output);
  xVersionCounter(aState, bitmap);
}

// Reference: the PNG writing alone, for a bitmap painted beforehand.
void BM_Reference_WritePNGOnly(benchmark::State& aState) {
  TBitmap bitmap;
  DrawQRCode(xText(static_cast<int>(aState.range(0))), bitmap);
  const std::filesystem::path output = xOutput();
  for (auto _ : aState) bitmap.SaveToFile(output);
  std::filesystem::remove(output);
  xVersionCounter(aState, bitmap);
}

}  // namespace

BENCHMARK(BM_DrawQRCode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawQRCodeAndWritePNG)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_WritePNGOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
