/*
 * Supplies the encoder's data-side building blocks: mode indicators and character-count widths,
 * alphanumeric character values, the TBitArray that collects a symbol's bits, and code points back
 * to UTF-8. TBitArray stores bit i at position i % 32 of word i / 32, first bit lowest. Appends OR
 * new bits in without clearing, so they rely on the bits past Size being zero. AppendBits and
 * ToBytes reverse bit order at the boundary, so callers see values most significant bit first.
 */
#include "kxQRCodeData.h"

#include "kxUnicode.h"

#include <algorithm>

// --------------------------------------------------------------------- modes

int GetModeBits(TMode aMode) {
  // Indexed by TMode in declaration order, so the table must follow any change to that enum's
  // order.
  constexpr int kIndicator[] = {0, 1, 2, 3, 4, 7, 8, 5, 9, 13};
  return kIndicator[aMode];
}

int GetCharacterCountBits(TMode aMode, int aVersion) {
  constexpr int kWidths[][3] = {
      {0, 0, 0},   {10, 12, 14}, {9, 11, 13}, {0, 0, 0}, {8, 16, 16},
      {0, 0, 0},   {8, 10, 12},  {0, 0, 0},   {0, 0, 0}, {8, 10, 12},
  };
  // Versions 1 to 9 use the first width, 10 to 26 the second, 27 to 40 the third. Example: byte
  // mode at version 10 gives 16 bits. Modes without a count field give 0.
  const int range = aVersion <= 9 ? 0 : aVersion <= 26 ? 1 : 2;
  return kWidths[aMode][range];
}

int GetAlphanumericCode(char32_t aChar) {
  if (aChar >= U'0' && aChar <= U'9') return static_cast<int>(aChar - U'0');
  if (aChar >= U'A' && aChar <= U'Z') return static_cast<int>(aChar - U'A') + 10;
  // Digits map to 0 to 9 and capitals to 10 to 35. Each of these symbols maps to 36 plus its
  // position, so ':' gives 44. Lowercase letters give -1.
  constexpr std::u32string_view kSymbols = U" $%*+-./:";
  const std::size_t position = kSymbols.find(aChar);
  return position == std::u32string_view::npos ? -1 : 36 + static_cast<int>(position);
}

// ----------------------------------------------------------------- TBitArray

TBitArray::TBitArray(int aSize) : Bits((std::max(aSize, 1) + 31) / 32, 0), Size(aSize) {
  // Even a zero-size array gets one word, so word 0 always exists for the appends.
  if (aSize < 0) throw std::invalid_argument("negative bit array size");
}

void TBitArray::xEnsureCapacity(int aBits) {
  const std::size_t words = (static_cast<std::size_t>(aBits) + 31) / 32;
  // Grows to at least twice the current word count, so appending bit by bit does not reallocate
  // each time. The new words are zero, which xAppendStored relies on.
  if (words > Bits.size()) Bits.resize(std::max(words, Bits.size() * 2), 0);
}

bool TBitArray::Get(int I) const {
  if (I < 0 || I >= Size) throw std::out_of_range("bit index out of range");
  return (Bits[I / 32] >> (I % 32)) & 1u;
}

void TBitArray::SetBit(int Index) {
  if (Index < 0 || Index >= Size) throw std::out_of_range("bit index out of range");
  Bits[Index / 32] |= 1u << (Index % 32);
}

void TBitArray::AppendBit(bool Bit) {
  xEnsureCapacity(Size + 1);
  if (Bit) Bits[Size / 32] |= 1u << (Size % 32);
  ++Size;
}

void TBitArray::xAppendStored(std::uint32_t aStored, int aCount) {
  // aStored holds the bits in storage order (first bit lowest); the words
  // past Size are all zero, so OR-ing them in is enough.
  if (aCount == 0) return;
  xEnsureCapacity(Size + aCount);
  // Masking keeps stray high bits out of positions past the new Size. Skipping the mask at 32 also
  // avoids a 32-bit shift, which is undefined.
  if (aCount < 32) aStored &= (1u << aCount) - 1;
  const int offset = Size % 32;
  Bits[Size / 32] |= aStored << offset;
  // The bits spill into the next word when they cross a word boundary. Example: offset 28 with 8
  // bits puts 4 bits in this word and the other 4 at the bottom of the next.
  if (offset + aCount > 32) Bits[Size / 32 + 1] |= aStored >> (32 - offset);
  Size += aCount;
}

void TBitArray::AppendBits(std::uint32_t Value, int NumBits) {
  if (NumBits < 0 || NumBits > 32) throw std::invalid_argument("AppendBits takes 0 to 32 bits");
  if (NumBits == 0) return;
  // Most significant bit first: reverse the value into storage order.
  std::uint32_t reversed = Value;
  reversed = ((reversed >> 1) & 0x55555555u) | ((reversed & 0x55555555u) << 1);
  reversed = ((reversed >> 2) & 0x33333333u) | ((reversed & 0x33333333u) << 2);
  reversed = ((reversed >> 4) & 0x0F0F0F0Fu) | ((reversed & 0x0F0F0F0Fu) << 4);
  reversed = ((reversed >> 8) & 0x00FF00FFu) | ((reversed & 0x00FF00FFu) << 8);
  reversed = (reversed >> 16) | (reversed << 16);
  // Reversing all 32 bits and shifting right by 32 - NumBits leaves Value's bit NumBits - 1
  // lowest. Example: Value 6 with 3 bits appends 1, 1, 0. Bits of Value above NumBits are dropped.
  xAppendStored(reversed >> (32 - NumBits), NumBits);
}

void TBitArray::AppendBitArray(const TBitArray& NewBitArray) {
  const int count = NewBitArray.Size;
  xEnsureCapacity(Size + count);
  // Copy the words of a self-append before they change.
  const std::vector<std::uint32_t> words(NewBitArray.Bits.begin(),
                                         NewBitArray.Bits.begin() + (count + 31) / 32);
  // Whole words go at a time, the last word carrying only the count - i bits that remain.
  for (int i = 0; i < count; i += 32) xAppendStored(words[i / 32], std::min(32, count - i));
}

void TBitArray::ToBytes(int BitOffset, TByteArray& Source, int Offset, int NumBytes) const {
  if (BitOffset < 0 || Offset < 0 || NumBytes < 0 ||
      static_cast<long long>(BitOffset) + 8LL * NumBytes > Size ||
      static_cast<std::size_t>(Offset) + NumBytes > Source.size())
    throw std::out_of_range("ToBytes outside the bits or the target");
  for (int i = 0; i < NumBytes; ++i) {
    const int bit = BitOffset + 8 * i;
    const int offset = bit % 32;
    std::uint32_t stored = Bits[bit / 32] >> offset;
    // An offset above 24 means the byte straddles two words, so its high part comes from the next
    // word.
    if (offset > 24) stored |= Bits[bit / 32 + 1] << (32 - offset);
    // Storage order has the first bit lowest; the byte wants it highest.
    std::uint32_t value = stored & 0xFF;
    // These steps reverse the low byte. Example: bits 1,0,0,0,0,0,0,0 are stored as 0x01 and come
    // out as 0x80.
    value = ((value >> 1) & 0x55u) | ((value & 0x55u) << 1);
    value = ((value >> 2) & 0x33u) | ((value & 0x33u) << 2);
    value = (value >> 4) | ((value & 0x0Fu) << 4);
    Source[Offset + i] = static_cast<std::uint8_t>(value);
  }
}

void TBitArray::XorOperation(const TBitArray& Other) {
  // Word counts are compared, not Size.
  if (Bits.size() != Other.Bits.size()) return;
  for (std::size_t i = 0; i < Bits.size(); ++i) Bits[i] ^= Other.Bits[i];
}

// ---------------------------------------------------------------------- text


std::string CodePointsToUTF8(std::u32string_view aText) {
  std::string result;
  // One byte per code point is the least UTF-8 needs; AppendUTF8 grows the string past that for
  // wider characters.
  result.reserve(aText.size());
  for (char32_t code : aText) AppendUTF8(result, code);
  return result;
}
