#include "kxQRCode.h"

#include "kxUnicode.h"

namespace {

constexpr std::size_t kMaxTextUnits = 1000;
constexpr int kPixelsPerModule = 2;

}  // namespace

// -------------------------------------------------------------------- TQRCode

void TQRCode::SetData(std::string_view Value) {
  if (Value == FData) return;
  FData = Value;
  xRebuild();
}

void TQRCode::SetEncoding(TQRCodeEncoding Value) {
  if (Value == FEncoding) return;
  FEncoding = Value;
  xRebuild();
}

void TQRCode::SetQuietZone(int Value) {
  if (Value == FQuietZone || Value < 0 || Value > 100) return;
  FQuietZone = Value;
  xRebuild();
}

void TQRCode::xRebuild() {
  // A failed encoding must not leave the symbol of an earlier text behind.
  FElements.clear();
  FRows = FColumns = 0;
  FElements = BuildQRElements(FData, FEncoding);
  FRows = FColumns = static_cast<int>(FElements.size()) + 2 * FQuietZone;
}

bool TQRCode::GetIsBlack(int Row, int Column) const {
  const int r = Row - FQuietZone;
  const int c = Column - FQuietZone;
  if (r < 0 || c < 0 || r >= FRows - 2 * FQuietZone || c >= FColumns - 2 * FQuietZone)
    return false;
  return FElements[c][r];
}

// -------------------------------------------------------------- free routines

T2DBooleanArray BuildQRElements(std::string_view Text, int EncodeOptions) {
  const TErrorCorrectionLevel level(1);
  TEncoder encoder;
  TQRCodeX code;
  encoder.EncodeText(Text, EncodeOptions, code, level);
  T2DBooleanArray elements;
  const TByteMatrix* matrix = code.Matrix();
  if (matrix == nullptr) return elements;
  // Entry i holds column x = i, so rows of the matrix are read across.
  const T2DByteArray& cells = matrix->GetArray();
  elements.assign(matrix->Height(), std::vector<bool>(matrix->Width(), false));
  for (int y = 0; y < matrix->Height(); ++y)
    for (int x = 0; x < matrix->Width(); ++x)
      if (cells[y][x] == 1) elements[x][y] = true;
  return elements;
}

std::string CutToUTF16Units(std::string_view aText, std::size_t aUnits) {
  // Every UTF-16 unit takes at least one UTF-8 byte: a short valid text fits.
  if (aText.size() <= aUnits && IsValidUTF8(aText)) return std::string(aText);
  // Count on the text as the encoder reads it, malformed bytes replaced.
  const std::u32string text = DecodeUTF8(aText);
  std::size_t units = 0;
  std::size_t kept = 0;
  for (; kept < text.size(); ++kept) {
    const std::size_t width = text[kept] > 0xFFFF ? 2 : 1;  // a surrogate pair
    if (units + width > aUnits) break;
    units += width;
  }
  return CodePointsToUTF8(std::u32string_view(text).substr(0, kept));
}

void DrawQRCode(std::string_view Text, TBitmap& Bitmap) { DrawQRCode(Text, Bitmap, qrAuto, 4); }

void DrawQRCode(std::string_view Text, TBitmap& Bitmap, TQRCodeEncoding aEncoding,
                int aQuietZone) {
  const std::string text = CutToUTF16Units(Text, kMaxTextUnits);
  // An empty text is never encoded: there is nothing for a reader to find.
  if (text.empty()) {
    Bitmap.SetSize(0, 0);
    return;
  }
  TQRCode code;
  // Options first, so that the text itself is encoded once, with them.
  code.SetEncoding(aEncoding);
  code.SetQuietZone(aQuietZone);
  code.SetData(text);
  const int rows = code.Rows();
  const int columns = code.Columns();
  Bitmap.SetSize(columns * kPixelsPerModule, rows * kPixelsPerModule, TBitmap::kWhite);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      if (!code.GetIsBlack(row, column)) continue;
      for (int dy = 0; dy < kPixelsPerModule; ++dy)
        for (int dx = 0; dx < kPixelsPerModule; ++dx)
          Bitmap.SetPixel(kPixelsPerModule * column + dx, kPixelsPerModule * row + dy,
                          TBitmap::kBlack);
    }
}
