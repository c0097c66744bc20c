// qxqr: writes the QR code of a text as a PNG image, drawn exactly as the
// detail page draws a title's link (first 1000 characters, level L, two
// pixels per module, quiet zone of four modules unless asked otherwise).
//
//   qxqr [--encoding auto|numeric|alphanumeric|latin1|utf8mark|utf8]
//        [--quiet-zone N] TEXT|- OUT.png
//
// "-" reads the text from standard input as UTF-8 (one trailing line end,
// as echo adds, is dropped). Exit status: 0 image written, 1 the text gives
// no image (empty, too long) or the image could not be written, 2 usage.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "kxBitmap.h"
#include "kxQRCode.h"

namespace {

constexpr int kDefaultQuietZone = 4;

struct TOptions {
  TQRCodeEncoding Encoding = qrAuto;
  int QuietZone = kDefaultQuietZone;
  std::string Text;
  bool TextFromStdin = false;
  std::string Output;
};

int xUsage(std::string_view aProblem) {
  std::cerr << "qxqr: " << aProblem
            << " (usage: qxqr [--encoding auto|numeric|alphanumeric|latin1|utf8mark|utf8]"
               " [--quiet-zone N] TEXT|- OUT.png)\n";
  return 2;
}

bool xParseEncoding(std::string_view aName, TQRCodeEncoding& aEncoding) {
  constexpr std::pair<std::string_view, TQRCodeEncoding> kNames[] = {
      {"auto", qrAuto},         {"numeric", qrNumeric},  {"alphanumeric", qrAlphanumeric},
      {"latin1", qrISO88591},   {"utf8mark", qrUTF8NoBOM}, {"utf8", qrUTF8BOM},
  };
  for (const auto& [name, encoding] : kNames)
    if (aName == name) {
      aEncoding = encoding;
      return true;
    }
  return false;
}

bool xParseQuietZone(std::string_view aText, int& aQuietZone) {
  if (aText.empty() || aText.size() > 3) return false;
  int value = 0;
  for (char c : aText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return false;
  aQuietZone = value;
  return true;
}

// Fills aOptions from the command line; a non-empty result is the problem.
std::string xParseArguments(int argc, char** argv, TOptions& aOptions) {
  int positional = 0;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--encoding" || arg == "--quiet-zone")) {
      if (i + 1 >= argc) return std::string(arg) + " needs a value";
      const std::string_view value = argv[++i];
      if (arg == "--encoding" && !xParseEncoding(value, aOptions.Encoding))
        return "unknown encoding '" + std::string(value) + "'";
      if (arg == "--quiet-zone" && !xParseQuietZone(value, aOptions.QuietZone))
        return "quiet zone must be a whole number from 0 to 100";
    } else if (!optionsEnded && arg.size() > 1 && arg.substr(0, 2) == "--") {
      return "unknown option '" + std::string(arg) + "'";
    } else if (positional == 0) {
      aOptions.TextFromStdin = arg == "-";
      aOptions.Text = arg;
      ++positional;
    } else if (positional == 1) {
      aOptions.Output = arg;
      ++positional;
    } else {
      return "too many arguments";
    }
  }
  if (positional < 2) return "missing TEXT or OUT.png";
  return {};
}

std::string xReadStdin() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (const std::string problem = xParseArguments(argc, argv, options); !problem.empty())
    return xUsage(problem);
  try {
    if (options.TextFromStdin) options.Text = xReadStdin();
    TBitmap bitmap;
    DrawQRCode(options.Text, bitmap, options.Encoding, options.QuietZone);
    if (bitmap.Empty()) {
      std::cerr << "qxqr: empty text gives no QR code; no image written\n";
      return 1;
    }
    bitmap.SaveToFile(options.Output);
    const int modules = bitmap.Width() / 2 - 2 * options.QuietZone;
    std::cout << options.Output << ": version " << (modules - 17) / 4 << ", " << bitmap.Width()
              << "x" << bitmap.Height() << " pixels\n";
    return 0;
  } catch (const EQRCodeError& error) {
    std::cerr << "qxqr: cannot encode the text: " << error.what() << "; no image written\n";
  } catch (const std::exception& error) {
    std::cerr << "qxqr: " << error.what() << "\n";
  }
  return 1;
}
