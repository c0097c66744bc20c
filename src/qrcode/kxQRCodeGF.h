// Arithmetic of the QR code's error correction: the field GF(256) with the
// reduction polynomial 0x11D, polynomials over it, and the Reed-Solomon
// encoder that computes a block's error-correction codewords.
//
// Polynomials are values that refer to their field; a field must outlive
// every polynomial and encoder made on it (both hold a plain pointer to it).
// None of these classes is shared between threads: one encoding call creates,
// uses and destroys them on its own thread.
//
// QRCodeECCodewords is the encoder's fast path for the QR code field: its
// tables and generator polynomials are built once per process and only read
// afterwards, so any number of threads may call it at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using TIntegerArray = std::vector<int>;

class TGenericGFPoly;

// GF(2^8) with exp and log tables built on first use.
class TGenericGF {
 public:
  TGenericGF(int aPrimitive, int aSize, int aB);
  TGenericGF(const TGenericGF&) = delete;
  TGenericGF& operator=(const TGenericGF&) = delete;
  ~TGenericGF();

  // The field of QR codes: primitive 285, size 256, generator base 0.
  static TGenericGF CreateQRCodeField256();

  // Addition and subtraction are the same in characteristic 2: A XOR B.
  static int AddOrSubtract(int A, int B) { return A ^ B; }

  // REQUIRES: 0 <= A < FSize (also for Multiply's and Inverse's arguments);
  // anything else throws std::out_of_range.
  int Exp(int A);
  int Multiply(int A, int B);
  // Inverse(0) is 0: callers never divide by zero, so no error is raised.
  int Inverse(int A);

  const TGenericGFPoly& GetZero();
  const TGenericGFPoly& GetOne();
  int GetGeneratorBase() const { return FGeneratorBase; }
  int GetSize() const { return FSize; }

  // Coefficient * x^Degree; the zero polynomial for Coefficient 0, nothing
  // for a negative Degree.
  std::optional<TGenericGFPoly> BuildMonomial(int Degree, int Coefficient);

 private:
  void xInitialize();
  int xLog(int A) const;

  TIntegerArray FExpTable;
  TIntegerArray FLogTable;
  std::vector<TGenericGFPoly> FConstants;  // [zero, one] once initialised
  int FSize;
  int FPrimitive;
  int FGeneratorBase;
  bool FInitialized = false;
};

// A polynomial over a TGenericGF, coefficients highest degree first and
// normalised (no leading zeros; the zero polynomial is [0]).
class TGenericGFPoly {
 public:
  // Drops leading zeros; all zeros (or no coefficients) make the zero polynomial.
  TGenericGFPoly(TGenericGF& AField, TIntegerArray ACoefficients);

  const TIntegerArray& Coefficients() const { return FCoefficients; }
  const TIntegerArray& GetCoefficients() const { return FCoefficients; }
  int GetDegree() const { return static_cast<int>(FCoefficients.size()) - 1; }
  // Coefficient of x^Degree. REQUIRES: 0 <= Degree <= GetDegree().
  int GetCoefficient(int Degree) const;
  bool IsZero() const { return FCoefficients[0] == 0; }
  const TGenericGF* Field() const { return FField; }

  // The operations answer nothing when Other belongs to another field (and
  // MultiplyByMonomial for a negative Degree).
  std::optional<TGenericGFPoly> AddOrSubtract(const TGenericGFPoly& Other) const;
  std::optional<TGenericGFPoly> Multiply(const TGenericGFPoly& Other) const;
  std::optional<TGenericGFPoly> MultiplyByMonomial(int Degree, int Coefficient) const;
  // [quotient, remainder]; empty when Other is zero or of another field.
  std::vector<TGenericGFPoly> Divide(const TGenericGFPoly& Other) const;

 private:
  TGenericGF* FField;  // not owned
  TIntegerArray FCoefficients;
};

using TGenericGFPolyArray = std::vector<TGenericGFPoly>;

// Reed-Solomon encoder over one field, caching generator polynomials.
class TReedSolomonEncoder {
 public:
  // REQUIRES: AField outlives the encoder.
  explicit TReedSolomonEncoder(TGenericGF& AField);

  // Generator of degree Degree (roots alpha^base .. alpha^(base+Degree-1)).
  const TGenericGFPoly& BuildGenerator(int Degree);

  // Overwrites the last ECBytes entries of ToEncode with the error-correction
  // codewords of the entries before them. Does nothing when ECBytes <= 0 or
  // there are no data entries. REQUIRES: every data entry is below the field
  // size (else std::out_of_range).
  void Encode(TIntegerArray& ToEncode, int ECBytes);

 private:
  TGenericGF* FField;  // not owned
  std::vector<TGenericGFPoly> FCachedGenerators;
};

// The error-correction codewords of one block in the QR code field (0x11D,
// generator base 0): aEC.size() codewords for the data codewords aData, the
// same that TReedSolomonEncoder::Encode computes on
// TGenericGF::CreateQRCodeField256(). Thread-safe.
void QRCodeECCodewords(std::span<const std::uint8_t> aData, std::span<std::uint8_t> aEC);
