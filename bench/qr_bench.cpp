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
// median of the rounds is the figure. Times are the thread's CPU time, so
// that other processes on a busy machine do not count, except for the file
// write, whose wall-clock time (waiting for the disk) is the point.
#include <benchmark/benchmark.h>
#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kxQRCode.h"
#include "kxUnicode.h"

namespace {

// Microseconds of the calling thread's CPU time, and of the wall clock.
double xCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double xWallMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

struct TTiming {
  double Cpu;   // median microseconds of CPU time per call
  double Wall;  // median microseconds of wall-clock time per call
};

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
  for (char32_t c : DecodeUTF8(aUTF8)) bytes.push_back(static_cast<char>(c));
  return bytes;
}

struct TText {
  const char* Label;
  std::string UTF8;   // what the detail page hands to the encoder
  std::string Bytes;  // what the symbol carries, for the reference
};

// Median microseconds per call of each function, over aRounds interleaved
// rounds; each round calls each function in a batch of about 10 ms.
std::vector<TTiming> xMedians(const std::vector<std::function<void()>>& aCases, int aRounds) {
  std::vector<int> batch(aCases.size(), 1);
  for (std::size_t i = 0; i < aCases.size(); ++i) {
    const double start = xCpuMicros();
    aCases[i]();
    const double once = xCpuMicros() - start;
    batch[i] = std::max(1, static_cast<int>(10000 / std::max(once, 0.1)));
  }
  std::vector<std::vector<double>> cpu(aCases.size()), wall(aCases.size());
  for (int round = 0; round < aRounds; ++round)
    for (std::size_t k = 0; k < aCases.size(); ++k) {
      // Odd rounds run the cases in reverse order, so neither side of a
      // pair always runs right after the other.
      const std::size_t i = round % 2 == 0 ? k : aCases.size() - 1 - k;
      const double startCpu = xCpuMicros();
      const double startWall = xWallMicros();
      for (int n = 0; n < batch[i]; ++n) aCases[i]();
      wall[i].push_back((xWallMicros() - startWall) / batch[i]);
      cpu[i].push_back((xCpuMicros() - startCpu) / batch[i]);
    }
  auto median = [](std::vector<double>& aSamples) {
    std::nth_element(aSamples.begin(), aSamples.begin() + aSamples.size() / 2, aSamples.end());
    return aSamples[aSamples.size() / 2];
  };
  std::vector<TTiming> medians;
  for (std::size_t i = 0; i < aCases.size(); ++i)
    medians.push_back({median(cpu[i]), median(wall[i])});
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
  const std::vector<TTiming> encode = xMedians(cases, rounds);
  std::printf("\nEncoding at level L, median CPU us per symbol (ours: BuildQRElements; "
              "reference: libqrencode QRcode_encodeData on the same bytes)\n");
  std::printf("%-12s %6s %8s %10s %10s %7s\n", "text", "bytes", "version", "ours_us",
              "libqr_us", "ratio");
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const TText& text = texts[t];
    const int version = (static_cast<int>(BuildQRElements(text.UTF8, qrAuto).size()) - 17) / 4;
    const std::string versions =
        std::to_string(version) + "/" + std::to_string(xReferenceVersion(text.Bytes));
    std::printf("%-12s %6zu %8s %10.1f %10.1f %7.2f\n", text.Label, text.Bytes.size(),
                versions.c_str(), encode[2 * t].Cpu, encode[2 * t + 1].Cpu,
                encode[2 * t].Cpu / encode[2 * t + 1].Cpu);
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
  const std::vector<TTiming> image = xMedians(cases, rounds);
  std::filesystem::remove(output);
  std::printf("\nDetail page image, median us: CPU time but for SaveToFile and the file write "
              "(wall clock); paint = DrawQRCode - BuildQRElements, file write = SaveToFile - "
              "EncodePNG\n");
  std::printf("%-12s %9s %10s %8s %10s %11s %11s\n", "text", "pixels", "DrawQR_us", "paint_us",
              "PNGmem_us", "SaveFile_us", "fwrite_us");
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const double draw = image[3 * t].Cpu;
    const double png = image[3 * t + 1].Cpu;
    const double save = image[3 * t + 2].Wall;
    const std::string pixels =
        std::to_string(bitmaps[t].Width()) + "x" + std::to_string(bitmaps[t].Height());
    std::printf("%-12s %9s %10.1f %8.1f %10.1f %11.1f %11.1f  (%zu bytes)\n", texts[t].Label,
                pixels.c_str(), draw, draw - encode[2 * t].Cpu, png, save, save - png,
                pngs[t].size());
  }
  std::printf("\nload average at end: %s\n", xLoad().c_str());
  return 0;
}
