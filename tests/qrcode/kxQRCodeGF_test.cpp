// Field arithmetic, polynomials and the Reed-Solomon encoder.
#include <gtest/gtest.h>

#include <random>

#include "kxQRCodeGF.h"

namespace {

// Value of the codeword polynomial (highest degree first) at aX.
int xEvaluate(TGenericGF& aField, const TIntegerArray& aCodeword, int aX) {
  // Horner's rule with coefficients highest degree first, so each step multiplies the running
  // value by aX and adds (XORs) the next coefficient; for {1, 2} at 3 this gives Multiply(1, 3) ^
  // 2 = 3 ^ 2 = 1.
  int value = 0;
  for (int c : aCodeword) value = aField.Multiply(value, aX) ^ c;
  return value;
}

// A codeword is valid when it vanishes at every root alpha^0..alpha^(n-1)
// of the generator: a check that does not reuse the encoder's division.
void xExpectValidCodeword(TGenericGF& aField, const TIntegerArray& aCodeword, int aECBytes) {
  for (int i = 0; i < aECBytes; ++i)
    EXPECT_EQ(xEvaluate(aField, aCodeword, aField.Exp(i)), 0) << "syndrome " << i;
}

TIntegerArray xEncoded(TIntegerArray aData, int aECBytes) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  // Encode expects the buffer already extended by aECBytes entries and overwrites that tail with
  // the error-correction codewords, leaving the data part in front unchanged.
  aData.resize(aData.size() + aECBytes, 0);
  encoder.Encode(aData, aECBytes);
  return aData;
}

}  // namespace

TEST(TGenericGF, TablesMultiplyAndInverse) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  EXPECT_EQ(field.Exp(0), 1);
  EXPECT_EQ(field.Exp(8), 0x1D);  // x^8 reduced by 0x11D
  EXPECT_EQ(field.Exp(255), 1);   // the multiplicative group has order 255
  EXPECT_EQ(field.Multiply(0, 7), 0);
  EXPECT_EQ(field.Multiply(7, 0), 0);
  EXPECT_EQ(field.Inverse(1), 1);
  EXPECT_EQ(field.Inverse(0), 0);
  // 0x80 is alpha^7, so doubling it gives alpha^8: x^8 reduced by 0x11D leaves 0x1D, the same
  // value as Exp(8).
  EXPECT_EQ(field.Multiply(2, 0x80), 0x1D);
  // Every non-zero element must have an inverse, since the product with its inverse is checked
  // against 1.
  for (int a = 1; a < 256; ++a) EXPECT_EQ(field.Multiply(a, field.Inverse(a)), 1) << a;
  // Every non-zero element is a power of alpha exactly once.
  std::vector<int> seen(256, 0);
  for (int i = 0; i < 255; ++i) ++seen[field.Exp(i)];
  for (int v = 1; v < 256; ++v) EXPECT_EQ(seen[v], 1) << v;
  // Exponent 256 lies outside the table range, and 300 is not a field element, so both lookups
  // throw.
  EXPECT_THROW(field.Exp(256), std::out_of_range);
  EXPECT_THROW(field.Multiply(300, 2), std::out_of_range);
  // Addition and subtraction are both XOR: 0x53 ^ 0xCA = 0x99.
  EXPECT_EQ(TGenericGF::AddOrSubtract(0x53, 0xCA), 0x99);
}

TEST(TGenericGFPoly, NormalisesLeadingZeros) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  // Leading zeros are stripped, so {0, 0, 5} becomes the constant 5 of degree 0.
  const TGenericGFPoly five(field, {0, 0, 5});
  EXPECT_EQ(five.GetDegree(), 0);
  EXPECT_EQ(five.GetCoefficient(0), 5);
  // An all-zero array is normalised to the single coefficient {0}.
  const TGenericGFPoly zero(field, {0, 0});
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.GetCoefficients(), TIntegerArray{0});
  // Arrays hold the highest degree first, while GetCoefficient takes a degree, so index 2 reads
  // the first entry and index 0 the last.
  const TGenericGFPoly poly(field, {3, 0, 7});
  EXPECT_EQ(poly.GetDegree(), 2);
  EXPECT_EQ(poly.GetCoefficient(2), 3);
  EXPECT_EQ(poly.GetCoefficient(0), 7);
  // BuildMonomial gives an empty result for a negative degree and the zero polynomial for a zero
  // coefficient; degree 3 with coefficient 9 gives {9, 0, 0, 0}.
  ASSERT_TRUE(field.BuildMonomial(3, 9));
  EXPECT_EQ(field.BuildMonomial(3, 9)->GetCoefficients(), (TIntegerArray{9, 0, 0, 0}));
  EXPECT_TRUE(field.BuildMonomial(3, 0)->IsZero());
  EXPECT_FALSE(field.BuildMonomial(-1, 1));
}

TEST(TGenericGFPoly, OperationsRefuseOtherFieldsAndZeroDivisors) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  // A second field built the same way still counts as a different field, so polynomials from it
  // are refused even though their tables match.
  TGenericGF other = TGenericGF::CreateQRCodeField256();
  const TGenericGFPoly a(field, {1, 2, 3});
  const TGenericGFPoly b(other, {1, 2, 3});
  EXPECT_FALSE(a.AddOrSubtract(b));
  EXPECT_FALSE(a.Multiply(b));
  // Divide signals refusal with an empty array, both for a foreign field and for a zero divisor.
  EXPECT_TRUE(a.Divide(b).empty());
  EXPECT_TRUE(a.Divide(field.GetZero()).empty());
  EXPECT_FALSE(a.MultiplyByMonomial(-1, 1));
  EXPECT_TRUE(a.MultiplyByMonomial(2, 0)->IsZero());
  // Because addition is XOR, a polynomial added to itself cancels to zero.
  EXPECT_EQ(a.AddOrSubtract(a)->GetCoefficients(), TIntegerArray{0});
  EXPECT_EQ(a.AddOrSubtract(field.GetZero())->GetCoefficients(), a.GetCoefficients());
  EXPECT_EQ(field.GetZero().AddOrSubtract(a)->GetCoefficients(), a.GetCoefficients());
  // The shorter array is XORed into the low-degree end.
  EXPECT_EQ(a.AddOrSubtract(TGenericGFPoly(field, {1, 1}))->GetCoefficients(),
            (TIntegerArray{1, 3, 2}));
}

TEST(TGenericGFPoly, DivisionUndoesMultiplication) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  // A fixed seed makes the 50 rounds repeat identically from run to run.
  std::mt19937 random(7);
  auto randomPoly = [&](int aDegree) {
    TIntegerArray coefficients(aDegree + 1);
    for (int& c : coefficients) c = static_cast<int>(random() % 256);
    // The leading coefficient is forced non-zero so that normalisation cannot lower the degree
    // that was asked for.
    coefficients[0] = 1 + static_cast<int>(random() % 255);
    return TGenericGFPoly(field, coefficients);
  };
  for (int round = 0; round < 50; ++round) {
    const TGenericGFPoly quotient = randomPoly(1 + round % 9);
    const TGenericGFPoly divisor = randomPoly(1 + round % 5);
    // The remainder's degree stays below the divisor's, so division must return it unchanged;
    // every fifth round uses a constant remainder.
    const TGenericGFPoly remainder = randomPoly(round % 5 == 0 ? 0 : divisor.GetDegree() - 1);
    // The dividend is built as quotient * divisor + remainder, and Divide must recover both parts.
    const TGenericGFPoly dividend = *quotient.Multiply(divisor)->AddOrSubtract(remainder);
    const TGenericGFPolyArray result = dividend.Divide(divisor);
    // The result holds the quotient first and the remainder second.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].GetCoefficients(), quotient.GetCoefficients()) << round;
    EXPECT_EQ(result[1].GetCoefficients(), remainder.GetCoefficients()) << round;
  }
}

TEST(TReedSolomonEncoder, GeneratorOfDegreeSeven) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  const TIntegerArray expected{1, 127, 122, 154, 164, 11, 68, 117};
  EXPECT_EQ(encoder.BuildGenerator(7).GetCoefficients(), expected);
  // The same coefficients as powers of alpha: 0, 87, 229, 146, 149, 238, 102, 21.
  const int exponents[] = {0, 87, 229, 146, 149, 238, 102, 21};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(field.Exp(exponents[i]), expected[i]);
  // Degree 0 is the empty product, the constant 1.
  EXPECT_EQ(encoder.BuildGenerator(0).GetCoefficients(), TIntegerArray{1});
  EXPECT_EQ(encoder.BuildGenerator(7).GetCoefficients(), expected);  // from the cache
}

TEST(TReedSolomonEncoder, WorkedExamples) {
  struct TCase {
    TIntegerArray Data;
    TIntegerArray ErrorCorrection;
  };
  const TCase cases[] = {
      // 16 data codewords with 10 EC codewords (version 1, level M, '01234567')
      {{0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
        0xEC, 0x11},
       {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}},
      // 19 data codewords with 7 EC codewords (version 1, level L, '01234567')
      {{0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11,
        0xEC, 0x11, 0xEC, 0x11, 0xEC},
       {0x53, 0x55, 0x97, 0x67, 0x10, 0x05, 0x84}},
  };
  for (const TCase& c : cases) {
    const int ecBytes = static_cast<int>(c.ErrorCorrection.size());
    const TIntegerArray encoded = xEncoded(c.Data, ecBytes);
    // The data codewords must come back unchanged, with the error-correction codewords directly
    // after them.
    EXPECT_EQ(TIntegerArray(encoded.begin(), encoded.begin() + c.Data.size()), c.Data);
    EXPECT_EQ(TIntegerArray(encoded.begin() + c.Data.size(), encoded.end()), c.ErrorCorrection);
  }
}

TEST(TReedSolomonEncoder, EveryCodewordVanishesAtTheGeneratorRoots) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  std::mt19937 random(11);
  bool shortRemainderSeen = false;
  // Enough rounds that some remainder has a zero leading coefficient and
  // must be written right-aligned after a padding zero.
  for (int round = 0; round < 3000; ++round) {
    // The number of error-correction bytes cycles through 7..30 while the data length varies from
    // 1 to 120.
    const int ecBytes = 7 + round % 24;
    TIntegerArray data(1 + random() % 120);
    for (int& d : data) d = static_cast<int>(random() % 256);
    const TIntegerArray codeword = xEncoded(data, ecBytes);
    shortRemainderSeen = shortRemainderSeen || codeword[data.size()] == 0;
    xExpectValidCodeword(field, codeword, ecBytes);
    // Stops after the first failing round so that one fault does not produce thousands of repeated
    // failures.
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(shortRemainderSeen);
  // A data block of zeros has the zero polynomial as remainder.
  EXPECT_EQ(xEncoded({0, 0, 0}, 4), (TIntegerArray{0, 0, 0, 0, 0, 0, 0}));
}

TEST(TReedSolomonEncoder, NothingToEncodeLeavesTheArray) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  TIntegerArray values{5, 6, 7};
  // With zero error-correction bytes, or with as many as or more than the array holds, no data
  // part is left, and the array is left as it was.
  encoder.Encode(values, 0);
  encoder.Encode(values, 3);
  encoder.Encode(values, 4);
  EXPECT_EQ(values, (TIntegerArray{5, 6, 7}));
}

TEST(QRCodeECCodewords, EqualsThePolynomialRemainder) {
  // The remainder of data * x^n divided by the generator, computed with
  // the polynomial classes, against the encoder's shift register and the
  // process-wide fast path; degrees past 30 take the uncached generator.
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  std::mt19937 random(5);
  for (int degree = 1; degree <= 68; ++degree)
    for (int round = 0; round < 4; ++round) {
      TIntegerArray data(1 + random() % 150);
      for (int& d : data) d = static_cast<int>(random() % 256);
      // The first round of each degree uses all-zero data, whose remainder is the zero polynomial.
      if (round == 0) data.assign(data.size(), 0);
      // Multiplying by x^degree shifts the data up to make room for the remainder, as the
      // encoder's zero padding does.
      const TGenericGFPoly info = *TGenericGFPoly(field, data).MultiplyByMonomial(degree, 1);
      const TIntegerArray remainder =
          info.Divide(encoder.BuildGenerator(degree))[1].GetCoefficients();
      // Right-aligned in n entries (the zero remainder is [0]).
      TIntegerArray expected(degree - remainder.size(), 0);
      expected.insert(expected.end(), remainder.begin(), remainder.end());

      TIntegerArray viaEncoder = data;
      viaEncoder.resize(data.size() + degree, 0);
      encoder.Encode(viaEncoder, degree);
      EXPECT_EQ(TIntegerArray(viaEncoder.begin() + data.size(), viaEncoder.end()), expected)
          << "degree " << degree;

      const std::vector<std::uint8_t> bytes(data.begin(), data.end());
      // The output is prefilled with 0xAA so that any entry the function fails to write shows up
      // as a mismatch.
      std::vector<std::uint8_t> ec(degree, 0xAA);
      // The number of error-correction codewords is taken from the size of ec.
      QRCodeECCodewords(bytes, ec);
      EXPECT_EQ(TIntegerArray(ec.begin(), ec.end()), expected) << "degree " << degree;
    }
  // 256 lies outside the field, so encoding a block that contains it throws.
  TIntegerArray outside{1, 256, 0, 0};
  EXPECT_THROW(encoder.Encode(outside, 2), std::out_of_range);
}
