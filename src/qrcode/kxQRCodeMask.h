// Mask choice on packed modules. A symbol is kept twice, as rows and as
// columns of 64-bit words, so that each penalty rule reads whole lines with
// shifts, AND and popcount instead of module by module. The function
// patterns and the data path are placed once; each mask only flips the data
// modules and writes its format information.
//
// Used by TEncoder (mask choice and penalty); every object belongs to one
// encoding call on one thread. The mask tables behind TMaskedSymbol are
// built once per process and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kxQRCodeData.h"
#include "kxQRCodeMatrix.h"

// A matrix of dark (1) and light (0) modules, as rows and as columns.
class TPackedModules {
 public:
  // Widest line the penalty rules take (modules); a symbol has at most 177.
  static constexpr int kMaxLine = 1024;

  // All light. REQUIRES: 0 <= Width, Height <= kMaxLine (else
  // std::invalid_argument).
  TPackedModules(int Width, int Height);
  // Cell 1 is dark, any other value light. REQUIRES: the sizes above.
  static TPackedModules FromByteMatrix(const TByteMatrix& Matrix);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Get(int X, int Y) const {
    return (FRows[Y * FRowWords + X / 64] >> (X % 64)) & 1u;
  }
  // REQUIRES (also for Get): 0 <= X < Width, 0 <= Y < Height; unchecked.
  void Set(int X, int Y, bool Dark);

  // The four penalty rules (runs, 2 x 2 blocks, finder-like patterns, dark
  // share), each over the whole matrix.
  std::array<int, 4> PenaltyRules() const;
  int Penalty() const;

 private:
  friend class TMaskedSymbol;

  int FWidth;
  int FHeight;
  int FRowWords;                     // words per row
  int FColumnWords;                  // words per column
  std::vector<std::uint64_t> FRows;  // row y: words [y * FRowWords, ...), bit x % 64 of word x / 64
  std::vector<std::uint64_t> FColumns;  // column x: words [x * FColumnWords, ...), bit y % 64
};

// One symbol's modules before masking: function patterns, version
// information and the unmasked data, from which each mask's symbol is made.
class TMaskedSymbol {
 public:
  // Places everything but the format information and the mask: the
  // function patterns of Version and DataBits along the data path.
  // REQUIRES: Version is 1..40 (else std::invalid_argument).
  TMaskedSymbol(const TBitArray& DataBits, int Version);

  // Set when a function pattern overlapped or data bits were left over.
  bool ConstructionError() const { return FConstructionError; }

  // The symbol with mask 0..7 applied and its format information written.
  // REQUIRES: 0 <= MaskPattern <= 7; Into is this symbol's size.
  void ApplyMask(const TErrorCorrectionLevel& ECLevel, int MaskPattern, TPackedModules& Into) const;
  // The blank the masks are applied to (all light, this symbol's size).
  TPackedModules Blank() const { return TPackedModules(FDimension, FDimension); }

 private:
  int FDimension;
  TPackedModules FBase;      // function patterns and unmasked data
  TPackedModules FDataArea;  // dark where a module carries data
  bool FConstructionError = false;
};

// Copies packed modules into a matrix of the same size (1 dark, 0 light).
void CopyModules(const TPackedModules& From, TByteMatrix& To);
