/*
 * Computes Reed-Solomon error-correction codewords over GF(256) by two routes. The general route
 * builds exp and log tables lazily in TGenericGF and represents polynomials as TGenericGFPoly
 * values, normalised on construction. TReedSolomonEncoder caches monic generator polynomials and
 * divides by them. The fast route, QRCodeECCodewords, fixes the QR field at compile time in
 * kQRField, caches generator coefficients as logarithms for degrees up to 30, and runs the same
 * shift-register division in place on bytes.
 */
#include "kxQRCodeGF.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- TGenericGF

TGenericGF::TGenericGF(int aPrimitive, int aSize, int aB)
    : FSize(aSize), FPrimitive(aPrimitive), FGeneratorBase(aB) {}

TGenericGF::~TGenericGF() = default;

// 0x11D is x^8 + x^4 + x^3 + x^2 + 1; with base 0 the generator's roots start at alpha^0 = 1.
TGenericGF TGenericGF::CreateQRCodeField256() { return TGenericGF(0x11D, 256, 0); }

void TGenericGF::xInitialize() {
  FExpTable.assign(FSize, 0);
  FLogTable.assign(FSize, 0);
  int x = 1;
  for (int i = 0; i < FSize; ++i) {
    FExpTable[i] = x;
    // Doubling multiplies by alpha, and overflow is reduced by the primitive and masked back to 8
    // bits: 128 * 2 = 256 becomes 256 ^ 0x11D = 29, so Exp(8) = 29.
    x *= 2;
    if (x >= FSize) x = (x ^ FPrimitive) & (FSize - 1);
  }
  // The log loop stops at FSize - 2 because FExpTable[255] is 1 again and would overwrite log(1) =
  // 0; log(0) stays 0, but xLog rejects 0.
  for (int i = 0; i < FSize - 1; ++i) FLogTable[FExpTable[i]] = i;
  FConstants.clear();
  // These constants hold a pointer to this field and are valid only as long as this object.
  FConstants.emplace_back(*this, TIntegerArray{0});
  FConstants.emplace_back(*this, TIntegerArray{1});
  FInitialized = true;
}

int TGenericGF::Exp(int A) {
  if (!FInitialized) xInitialize();
  if (A < 0 || A >= FSize) throw std::out_of_range("GF exponent out of range");
  return FExpTable[A];
}

// xLog does not initialise the tables itself; every caller here has already done so.
int TGenericGF::xLog(int A) const {
  if (A <= 0 || A >= FSize) throw std::out_of_range("GF element out of range");
  return FLogTable[A];
}

int TGenericGF::Multiply(int A, int B) {
  if (!FInitialized) xInitialize();
  if (A == 0 || B == 0) return 0;
  // Logs add modulo 255: Multiply(2, 128) is exp[(1 + 7) % 255] = exp[8] = 29.
  return FExpTable[(xLog(A) + xLog(B)) % (FSize - 1)];
}

int TGenericGF::Inverse(int A) {
  if (!FInitialized) xInitialize();
  if (A == 0) return 0;
  // alpha^(255 - log A) times alpha^(log A) is alpha^255 = 1; for A = 1 this reads FExpTable[255],
  // which xInitialize set to 1.
  return FExpTable[FSize - 1 - xLog(A)];
}

const TGenericGFPoly& TGenericGF::GetZero() {
  if (!FInitialized) xInitialize();
  return FConstants[0];
}

const TGenericGFPoly& TGenericGF::GetOne() {
  if (!FInitialized) xInitialize();
  return FConstants[1];
}

std::optional<TGenericGFPoly> TGenericGF::BuildMonomial(int Degree, int Coefficient) {
  if (!FInitialized) xInitialize();
  if (Degree < 0) return std::nullopt;
  if (Coefficient == 0) return GetZero();
  TIntegerArray coefficients(Degree + 1, 0);
  // Index 0 is the highest degree: BuildMonomial(2, 5) gives [5, 0, 0].
  coefficients[0] = Coefficient;
  return TGenericGFPoly(*this, std::move(coefficients));
}

// ------------------------------------------------------------ TGenericGFPoly

TGenericGFPoly::TGenericGFPoly(TGenericGF& AField, TIntegerArray ACoefficients)
    : FField(&AField), FCoefficients(std::move(ACoefficients)) {
  // [0, 0, 3, 1] becomes [3, 1], and an all-zero or empty list becomes [0], which IsZero relies on
  // since it reads element 0.
  std::size_t firstNonZero = 0;
  while (firstNonZero < FCoefficients.size() && FCoefficients[firstNonZero] == 0)
    ++firstNonZero;
  if (firstNonZero == FCoefficients.size())
    FCoefficients.assign(1, 0);
  else if (firstNonZero > 0)
    FCoefficients.erase(FCoefficients.begin(), FCoefficients.begin() + firstNonZero);
}

int TGenericGFPoly::GetCoefficient(int Degree) const {
  // Degree d sits at index size - 1 - d, and at() throws std::out_of_range for any degree outside
  // the polynomial.
  return FCoefficients.at(FCoefficients.size() - 1 - Degree);
}

std::optional<TGenericGFPoly> TGenericGFPoly::AddOrSubtract(const TGenericGFPoly& Other) const {
  if (Other.FField != FField) return std::nullopt;
  if (IsZero()) return Other;
  if (Other.IsZero()) return *this;
  const TIntegerArray* smaller = &FCoefficients;
  const TIntegerArray* larger = &Other.FCoefficients;
  if (smaller->size() > larger->size()) std::swap(smaller, larger);
  TIntegerArray sum = *larger;
  // The shorter list is aligned at the low-degree end: [1, 2, 3] plus [4, 5] gives [1, 2 ^ 4, 3 ^
  // 5] = [1, 6, 6]. The constructor drops any leading terms that cancel.
  const std::size_t offset = larger->size() - smaller->size();
  for (std::size_t i = 0; i < smaller->size(); ++i)
    sum[offset + i] = TGenericGF::AddOrSubtract((*smaller)[i], sum[offset + i]);
  return TGenericGFPoly(*FField, std::move(sum));
}

std::optional<TGenericGFPoly> TGenericGFPoly::Multiply(const TGenericGFPoly& Other) const {
  if (Other.FField != FField) return std::nullopt;
  if (IsZero() || Other.IsZero()) return FField->GetZero();
  const TIntegerArray& a = FCoefficients;
  const TIntegerArray& b = Other.FCoefficients;
  // Schoolbook product: coefficient i of one and j of the other add into i + j, giving a.size() +
  // b.size() - 1 terms.
  TIntegerArray product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j)
      product[i + j] = TGenericGF::AddOrSubtract(product[i + j], FField->Multiply(a[i], b[j]));
  return TGenericGFPoly(*FField, std::move(product));
}

std::optional<TGenericGFPoly> TGenericGFPoly::MultiplyByMonomial(int Degree,
                                                                 int Coefficient) const {
  if (Degree < 0) return std::nullopt;
  if (Coefficient == 0) return FField->GetZero();
  // The Degree extra zeros at the end raise every term by Degree.
  TIntegerArray product(FCoefficients.size() + Degree, 0);
  for (std::size_t i = 0; i < FCoefficients.size(); ++i)
    product[i] = FField->Multiply(FCoefficients[i], Coefficient);
  return TGenericGFPoly(*FField, std::move(product));
}

TGenericGFPolyArray TGenericGFPoly::Divide(const TGenericGFPoly& Other) const {
  if (Other.FField != FField || Other.IsZero()) return {};
  TGenericGFPoly quotient = FField->GetZero();
  TGenericGFPoly remainder = *this;
  // Each step scales Other so its leading term matches the remainder's and subtracts it. This
  // lowers the remainder's degree until it is below Other's or zero.
  const int inverseLeading = FField->Inverse(Other.GetCoefficient(Other.GetDegree()));
  while (remainder.GetDegree() >= Other.GetDegree() && !remainder.IsZero()) {
    const int degreeDifference = remainder.GetDegree() - Other.GetDegree();
    const int scale =
        FField->Multiply(remainder.GetCoefficient(remainder.GetDegree()), inverseLeading);
    // The optionals are always engaged here: both polynomials share FField and degreeDifference is
    // not negative.
    quotient = *quotient.AddOrSubtract(*FField->BuildMonomial(degreeDifference, scale));
    remainder = *remainder.AddOrSubtract(*Other.MultiplyByMonomial(degreeDifference, scale));
  }
  return {std::move(quotient), std::move(remainder)};
}

// ------------------------------------------------------- TReedSolomonEncoder

TReedSolomonEncoder::TReedSolomonEncoder(TGenericGF& AField) : FField(&AField) {
  // Slot d of the cache holds the generator of degree d; degree 0 is the constant 1.
  FCachedGenerators.push_back(AField.GetOne());
}

const TGenericGFPoly& TReedSolomonEncoder::BuildGenerator(int Degree) {
  while (static_cast<int>(FCachedGenerators.size()) < Degree + 1) {
    const int d = static_cast<int>(FCachedGenerators.size());
    // Each new degree multiplies in (x + alpha^(d - 1 + base)); with base 0, degree 2 is (x + 1)(x
    // + 2) = x^2 + 3x + 2.
    const TGenericGFPoly factor(*FField,
                                {1, FField->Exp(d - 1 + FField->GetGeneratorBase())});
    FCachedGenerators.push_back(*FCachedGenerators.back().Multiply(factor));
  }
  return FCachedGenerators[Degree];
}

void TReedSolomonEncoder::Encode(TIntegerArray& ToEncode, int ECBytes) {
  if (ECBytes <= 0 || static_cast<int>(ToEncode.size()) <= ECBytes) return;
  const int dataBytes = static_cast<int>(ToEncode.size()) - ECBytes;
  const TIntegerArray& generator = BuildGenerator(ECBytes).GetCoefficients();
  // Every generator is a product of monic factors and so is monic, which makes this inverse 1.
  const int inverseLeading = FField->Inverse(generator[0]);
  // The remainder of data * x^ECBytes divided by the generator, one data
  // codeword at a time: a shift register, with no polynomial built.
  TIntegerArray remainder(ECBytes, 0);
  for (int i = 0; i < dataBytes; ++i) {
    if (ToEncode[i] < 0 || ToEncode[i] >= FField->GetSize())
      throw std::out_of_range("data codeword outside the field");
    // factor is the leading term of the running remainder after the incoming codeword is added. It
    // scales generator[1..ECBytes], which has exactly ECBytes entries after the leading one.
    const int factor = FField->Multiply(ToEncode[i] ^ remainder[0], inverseLeading);
    std::copy(remainder.begin() + 1, remainder.end(), remainder.begin());
    remainder.back() = 0;
    if (factor == 0) continue;
    for (int j = 0; j < ECBytes; ++j)
      remainder[j] ^= FField->Multiply(generator[j + 1], factor);
  }
  // The data entries stay as they are; only the ECBytes slots after them are overwritten.
  std::copy(remainder.begin(), remainder.end(), ToEncode.begin() + dataBytes);
}

// ------------------------------------------------ QR code field, fast path

namespace {

// exp and log of GF(256) with 0x11D; exp is doubled so that the sum of two
// logarithms indexes it without a modulo.
struct TQRField {
  std::array<std::uint8_t, 512> Exp{};
  std::array<std::uint8_t, 256> Log{};
};

constexpr TQRField kQRField = [] {
  TQRField field;
  int x = 1;
  for (int i = 0; i < 255; ++i) {
    // Storing each power twice lets Exp take a sum of two logarithms, at most 254 + 254 = 508,
    // without reduction.
    field.Exp[i] = field.Exp[i + 255] = static_cast<std::uint8_t>(x);
    field.Log[x] = static_cast<std::uint8_t>(i);
    x <<= 1;
    if (x >= 256) x ^= 0x11D;
  }
  field.Exp[510] = field.Exp[0];
  return field;
}();

// Logarithms of the generator's coefficients after the leading 1 (the
// generator of degree n is the product of (x + alpha^i), i = 0 .. n - 1);
// -1 stands for a zero coefficient.
using TGeneratorLogs = std::vector<int>;

TGeneratorLogs xGeneratorLogs(int aDegree) {
  // Multiplied by (x + alpha^i) in place, highest degree first.
  std::vector<std::uint8_t> g;
  g.reserve(aDegree + 1);
  g.push_back(1);
  for (int i = 0; i < aDegree; ++i) {
    g.push_back(0);
    // Running from the top leaves g[j - 1] unchanged when it is read, so each g[j] becomes g[j] +
    // alpha^i * g[j - 1]; degree 2 gives [1, 3, 2], stored as logs [25, 1].
    for (std::size_t j = g.size() - 1; j > 0; --j)
      if (g[j - 1] != 0) g[j] ^= kQRField.Exp[kQRField.Log[g[j - 1]] + i % 255];
  }
  TGeneratorLogs logs(aDegree);
  for (int j = 0; j < aDegree; ++j) logs[j] = g[j + 1] == 0 ? -1 : kQRField.Log[g[j + 1]];
  return logs;
}

// Every block of every version has at most this many EC codewords.
constexpr int kLargestBlockEC = 30;

const TGeneratorLogs& xCachedGeneratorLogs(int aDegree) {
  // A function-local static is initialised once even under concurrent first calls and is only read
  // afterwards; degree 0 is an empty list.
  static const std::vector<TGeneratorLogs> kCache = [] {
    std::vector<TGeneratorLogs> cache;
    for (int degree = 0; degree <= kLargestBlockEC; ++degree)
      cache.push_back(xGeneratorLogs(degree));
    return cache;
  }();
  // aDegree must be 0 to kLargestBlockEC; QRCodeECCodewords sends larger degrees to xGeneratorLogs
  // instead.
  return kCache[aDegree];
}

}  // namespace

void QRCodeECCodewords(std::span<const std::uint8_t> aData, std::span<std::uint8_t> aEC) {
  const int degree = static_cast<int>(aEC.size());
  if (degree == 0) return;
  TGeneratorLogs uncached;
  // Degrees past the cache are rebuilt on every call, into this call's own vector.
  if (degree > kLargestBlockEC) uncached = xGeneratorLogs(degree);
  const TGeneratorLogs& generator =
      degree > kLargestBlockEC ? uncached : xCachedGeneratorLogs(degree);
  std::fill(aEC.begin(), aEC.end(), 0);
  // aEC serves as the shift register and ends as the result, so it is zeroed first.
  std::uint8_t* remainder = aEC.data();
  for (const std::uint8_t codeword : aData) {
    // This is the same step as TReedSolomonEncoder::Encode, without the inverse of the leading
    // coefficient, which is 1 for these generators.
    const std::uint8_t factor = codeword ^ remainder[0];
    // Moving degree - 1 bytes shifts the register one place toward the front; with degree 1
    // nothing moves.
    std::memmove(remainder, remainder + 1, degree - 1);
    remainder[degree - 1] = 0;
    if (factor == 0) continue;
    const int logFactor = kQRField.Log[factor];
    // Each product is exp of the summed logs, and the -1 entries skip zero coefficients, which
    // have no logarithm.
    for (int j = 0; j < degree; ++j)
      if (generator[j] >= 0) remainder[j] ^= kQRField.Exp[logFactor + generator[j]];
  }
}
