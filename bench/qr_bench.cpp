// QR code of the detail page. Times our encoder (BuildQRElements: text to
// modules at level L) against libqrencode (QRcode_encodeData, the reference)
// on the same bytes at the same level, in one run, in interleaved rounds, and
// prints both medians and their ratio per text. Then the rest of the detail
// page's work on its own: painting the bitmap (DrawQRCode less the encoder),
// encoding the PNG into memory, and writing it to a file.
//
//   qr_bench [ROUNDS]     (default 21; each round times every case once)
//
// Interleaving (each round runs every case, alternating which side goes
// first) spreads the noise of a shared machine over both sides alike; the
// median of the rounds is the figure.
#include <benchmark/benchmark.h>
#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kxQRCode.h"

namespace {

using TClock = std::chrono::steady_clock;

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

std::string xAsciiText(std::size_t aCharacters) {
  const std::string sentence =
      "The Magic Flute, opera in two acts (1791); libretto: E. Schikaneder. Shelf 782.1 MOZ. ";
  std::string text;
  while (text.size() < aCharacters) text += sentence;
  return text.substr(0, aCharacters);
}

// The bytes our symbol carries for a text below U+0100: one per character.
std::string xLatin1Bytes(const std::string& aUTF8) {
  std::string bytes;
  for (char32_t c : UTF8ToCodePoints(aUTF8)) bytes.push_back(static_cast<char>(c));
  return bytes;
}

struct TText {
  const char* Label;
  std::string UTF8;   // what the detail page hands to the encoder
  std::string Bytes;  // what the symbol carries, for the reference
};

// Median microseconds per call of each function, over aRounds interleaved
// rounds; each round calls each function in a batch of about 10 ms.
std::vector<double> xMedians(const std::vector<std::function<void()>>& aCases, int aRounds) {
  std::vector<int> batch(aCases.size(), 1);
  for (std::size_t i = 0; i < aCases.size(); ++i) {
    const auto start = TClock::now();
    aCases[i]();
    const double once = std::chrono::duration<double>(TClock::now() - start).count();
    batch[i] = std::max(1, static_cast<int>(0.010 / std::max(once, 1e-7)));
  }
  std::vector<std::vector<double>> samples(aCases.size());
  for (int round = 0; round < aRounds; ++round)
    for (std::size_t k = 0; k < aCases.size(); ++k) {
      // Odd rounds run the cases in reverse order, so neither side of a
      // pair always runs right after the other.
      const std::size_t i = round % 2 == 0 ? k : aCases.size() - 1 - k;
      const auto start = TClock::now();
      for (int n = 0; n < batch[i]; ++n) aCases[i]();
      const std::chrono::duration<double, std::micro> elapsed = TClock::now() - start;
      samples[i].push_back(elapsed.count() / batch[i]);
    }
  std::vector<double> medians;
  for (std::vector<double>& s : samples) {
    std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
    medians.push_back(s[s.size() / 2]);
  }
  return medians;
}

std::string xLoad() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

int xReferenceVersion(const std::string& aBytes) {
  QRcode* code = QRcode_encodeData(static_cast<int>(aBytes.size()),
                                   reinterpret_cast<const unsigned char*>(aBytes.data()), 0,
                                   QR_ECLEVEL_L);
  const int version = code ? code->version : 0;
  QRcode_free(code);
  return version;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::vector<TText> texts = {{"url60", xUrl(60), {}},
                              {"url300", xUrl(300), {}},
                              {"latin1_1000", xLatin1Text(1000), {}},
                              {"ascii_1000", xAsciiText(1000), {}}};
  for (TText& text : texts) text.Bytes = xLatin1Bytes(text.UTF8);

  std::printf("load average at start: %s; %ld cores; %d rounds\n", xLoad().c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), rounds);

  // Encoder against reference.
  std::vector<std::function<void()>> cases;
  for (const TText& text : texts) {
    cases.push_back([&text] {
      T2DBooleanArray elements = BuildQRElements(text.UTF8, qrAuto);
      benchmark::DoNotOptimize(elements);
    });
    cases.push_back([&text] {
      QRcode* code = QRcode_encodeData(static_cast<int>(text.Bytes.size()),
                                       reinterpret_cast<const unsigned char*>(text.Bytes.data()),
                                       0, QR_ECLEVEL_L);
      benchmark::DoNotOptimize(code);
      QRcode_free(code);
    });
  }
  const std::vector<double> encode = xMedians(cases, rounds);
  std::printf("\nEncoding at level L, median us per symbol (ours: BuildQRElements; reference: "
              "libqrencode QRcode_encodeData on the same bytes)\n");
  std::printf("%-12s %6s %8s %10s %10s %7s\n", "text", "bytes", "version", "ours_us",
              "libqr_us", "ratio");
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const TText& text = texts[t];
    const int version = (static_cast<int>(BuildQRElements(text.UTF8, qrAuto).size()) - 17) / 4;
    const std::string versions =
        std::to_string(version) + "/" + std::to_string(xReferenceVersion(text.Bytes));
    std::printf("%-12s %6zu %8s %10.1f %10.1f %7.2f\n", text.Label, text.Bytes.size(),
                versions.c_str(), encode[2 * t], encode[2 * t + 1],
                encode[2 * t] / encode[2 * t + 1]);
  }

  // The rest of the detail page's image: paint, PNG into memory, file write.
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() / ("qr_bench_" + std::to_string(::getpid()) + ".png");
  std::vector<TBitmap> bitmaps(texts.size());
  std::vector<std::string> pngs(texts.size());
  cases.clear();
  for (std::size_t t = 0; t < texts.size(); ++t) {
    DrawQRCode(texts[t].UTF8, bitmaps[t]);
    pngs[t] = bitmaps[t].EncodePNG();
    cases.push_back([&text = texts[t]] {
      TBitmap bitmap;
      DrawQRCode(text.UTF8, bitmap);
      benchmark::DoNotOptimize(bitmap);
    });
    cases.push_back([&bitmap = bitmaps[t]] {
      std::string png = bitmap.EncodePNG();
      benchmark::DoNotOptimize(png);
    });
    cases.push_back([&bitmap = bitmaps[t], &output] { bitmap.SaveToFile(output); });
  }
  const std::vector<double> image = xMedians(cases, rounds);
  std::filesystem::remove(output);
  std::printf("\nDetail page image, median us (paint = DrawQRCode - BuildQRElements; "
              "file write = SaveToFile - EncodePNG)\n");
  std::printf("%-12s %9s %10s %8s %10s %11s %11s\n", "text", "pixels", "DrawQR_us", "paint_us",
              "PNGmem_us", "SaveFile_us", "fwrite_us");
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const double draw = image[3 * t], png = image[3 * t + 1], save = image[3 * t + 2];
    const std::string pixels =
        std::to_string(bitmaps[t].Width()) + "x" + std::to_string(bitmaps[t].Height());
    std::printf("%-12s %9s %10.1f %8.1f %10.1f %11.1f %11.1f  (%zu bytes)\n", texts[t].Label,
                pixels.c_str(), draw, draw - encode[2 * t], png, save, save - png,
                pngs[t].size());
  }
  std::printf("\nload average at end: %s\n", xLoad().c_str());
  return 0;
}
