// Writes the fixture of the symbol corpus test: picks texts that reach every
// version from 1 to 40 in turn through the modes and byte encodings, adds
// texts until every mask has been chosen, then the forced encodings, and
// records each symbol. Run it only when the symbols are meant to change:
//
//   qr_corpus_dump tests/qrcode/data/qr_corpus.txt
#include <array>
#include <iostream>
#include <optional>

#include "qr_corpus.h"

namespace {

using qrcorpus::TCase;

std::optional<TCase> xEncode(int aKind, int aOptions, int aLength, std::uint64_t aSeed) {
  const std::string text = qrcorpus::MakeText(aKind, aLength, aSeed);
  TEncoder encoder;
  TQRCodeX symbol;
  try {
    encoder.EncodeText(text, aOptions, symbol, TErrorCorrectionLevel(1));
  } catch (const EQRCodeError&) {
    return std::nullopt;
  }
  TCase c;
  c.Kind = aKind;
  c.Options = aOptions;
  c.Length = aLength;
  c.Seed = aSeed;
  c.Version = symbol.Version();
  c.Mask = symbol.MaskPattern();
  c.Mode = symbol.Mode();
  c.Hash = qrcorpus::TextHash(text);
  c.Modules = qrcorpus::PackModules(*symbol.Matrix());
  return c;
}

int xVersion(int aKind, int aLength, std::uint64_t aSeed) {
  const std::optional<TCase> c = xEncode(aKind, qrAuto, aLength, aSeed);
  return c ? c->Version : 41;
}

// The longest text of the stream whose version is at most aVersion.
int xLongestUpTo(int aKind, std::uint64_t aSeed, int aVersion) {
  int low = 0;      // fits
  int high = 8000;  // does not fit
  if (aVersion == 0) return -1;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    (xVersion(aKind, middle, aSeed) <= aVersion ? low : high) = middle;
  }
  return low;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qr_corpus_dump OUT.txt\n";
    return 2;
  }
  std::vector<TCase> cases;
  std::array<int, 8> maskCount{};
  auto add = [&](const std::optional<TCase>& aCase) {
    if (!aCase) throw std::runtime_error("corpus text does not encode");
    cases.push_back(*aCase);
    ++maskCount[aCase->Mask];
  };

  constexpr int kRotation[] = {qrcorpus::kDigits, qrcorpus::kAlnum, qrcorpus::kLatin1,
                               qrcorpus::kAscii, qrcorpus::kUnicode};
  for (int version = 1; version <= 40; ++version) {
    const int kind = kRotation[version % 5];
    const std::uint64_t seed = static_cast<std::uint64_t>(version);
    const int shortest = xLongestUpTo(kind, seed, version - 1) + 1;
    const int longest = xLongestUpTo(kind, seed, version);
    const int length = shortest + static_cast<int>((seed * 7919) % (longest - shortest + 1));
    add(xEncode(kind, qrAuto, length, seed));
    if (cases.back().Version != version) throw std::runtime_error("version search failed");
  }
  // Short texts of every kind until each mask has won at least twice.
  for (std::uint64_t seed = 1000; seed < 5000; ++seed) {
    const int kind = static_cast<int>(seed % 5);
    const int length = 5 + static_cast<int>(seed * 31 % 120);
    const std::optional<TCase> c = xEncode(kind, qrAuto, length, seed);
    if (c && maskCount[c->Mask] < 2) add(c);
  }
  // The full capacity of version 40 in each mode, and the forced encodings.
  add(xEncode(qrcorpus::kDigits, qrAuto, 7089, 41));
  add(xEncode(qrcorpus::kAlnum, qrAuto, 4296, 42));
  add(xEncode(qrcorpus::kAscii, qrAuto, 2953, 43));
  add(xEncode(qrcorpus::kLatin1, qrNumeric, 200, 101));
  add(xEncode(qrcorpus::kAscii, qrAlphanumeric, 300, 102));
  add(xEncode(qrcorpus::kUnicode, qrISO88591, 300, 103));
  add(xEncode(qrcorpus::kAscii, qrUTF8NoBOM, 100, 104));
  add(xEncode(qrcorpus::kUnicode, qrUTF8BOM, 400, 105));
  add(xEncode(qrcorpus::kDigits, qrAuto, 0, 0));  // empty: the mark alone
  add(xEncode(qrcorpus::kRawBytes, qrAuto, 500, 106));
  add(xEncode(qrcorpus::kRawBytes, qrAuto, 40, 107));

  for (int mask = 0; mask < 8; ++mask)
    if (maskCount[mask] == 0) throw std::runtime_error("a mask was never chosen");
  std::ofstream out(argv[1]);
  out << "# Expected QR symbols (level L), written by qr_corpus_dump; see qr_corpus.h.\n"
      << "# kind options length seed version mask mode texthash modules\n";
  for (const TCase& c : cases) out << qrcorpus::FormatCase(c) << '\n';
  if (!out.flush()) {
    std::cerr << "qr_corpus_dump: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << cases.size() << " symbols written to " << argv[1] << "\n";
  return 0;
}
