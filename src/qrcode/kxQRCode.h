// The QR code generator's public face. TQRCode holds a text and its options,
// encodes it (level L) whenever one of them changes, and answers module by
// module whether a position of the image, quiet zone included, is dark.
// DrawQRCode paints the detail page's QR code into a bitmap.
//
// A TQRCode is used by one thread at a time; DrawQRCode keeps no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kxBitmap.h"
#include "kxQRCodeEncoder.h"

using T2DBooleanArray = std::vector<std::vector<bool>>;

class TQRCode {
 public:
  TQRCode() = default;

  // Setters re-encode only when the value changes. Encoding errors
  // (EQRCodeError) reach the caller and leave no symbol (Rows() == 0).
  const std::string& Data() const { return FData; }
  void SetData(std::string_view Value);
  TQRCodeEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TQRCodeEncoding Value);
  int QuietZone() const { return FQuietZone; }
  // Values outside 0..100 are ignored.
  void SetQuietZone(int Value);

  // Modules of the image, quiet zone included; 0 before any encoding.
  int Rows() const { return FRows; }
  int Columns() const { return FColumns; }
  // False inside the quiet zone and outside the image.
  bool GetIsBlack(int Row, int Column) const;

 private:
  void xRebuild();

  std::string FData;
  int FRows = 0;
  int FColumns = 0;
  TQRCodeEncoding FEncoding = qrAuto;
  int FQuietZone = 4;
  T2DBooleanArray FElements;  // [x][y], true = dark
};

// The modules of Text's symbol at level L, [x][y], true = dark. Throws
// EQRCodeError when no version holds the text.
T2DBooleanArray BuildQRElements(std::string_view Text, int EncodeOptions);

// Longest prefix of aText (UTF-8) of at most aUnits UTF-16 code units that
// does not split a character. Malformed bytes are read as the encoder reads
// them, each malformed sequence one U+FFFD, and come back as U+FFFD.
std::string CutToUTF16Units(std::string_view aText, std::size_t aUnits);

// The detail page's QR code: the first 1000 characters of Text, two pixels
// per module, black on white, a quiet zone of four modules. An empty text
// gives a 0 x 0 bitmap (no symbol, so the caller writes no image). Throws
// EQRCodeError when the text cannot be encoded, leaving Bitmap as it is.
void DrawQRCode(std::string_view Text, TBitmap& Bitmap);
// The same with another encoding or quiet zone (the qxqr tool's options).
void DrawQRCode(std::string_view Text, TBitmap& Bitmap, TQRCodeEncoding aEncoding,
                int aQuietZone);
