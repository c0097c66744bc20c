// The simulator's catalogue: titles loaded from MARCXML collections or made
// up from fixed word lists, each with 1 to 4 copies whose library, location
// and due date come from a seeded hash, so the same options always give the
// same catalogue. The catalogue is filled once at start (LoadMarcXml,
// AddSynthetic, then Finish) and read-only afterwards, except for the copy
// states that circulation changes; TSimServer guards those with its lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Library numbers as the simulated server reports them in "info". The main
// library is always 0; lost and ordered copies sit at pseudo-libraries.
inline constexpr int kLibMain = 0;
inline constexpr int kLibSenior = 1;
inline constexpr int kLibJunior = 2;
inline constexpr int kLibWorkroom = 96;
inline constexpr int kLibVirtual = 97;
inline constexpr int kLibLost = 98;
inline constexpr int kLibOrdered = 99;
// A copy on loan has location kLoanBase + the borrowing patron's number.
inline constexpr int kLoanBase = 1000;
inline constexpr int kPatronCount = 200;
inline constexpr int kCollectionCount = 8;

std::string LibraryName(int aLibrary);

enum class TCopyState { OnShelf, OnLoan, Lost, Ordered };

struct TSimCopy {
  int ID = 0;        // resource record number, unique in the catalogue
  int Title = 0;     // index into the title list
  int Library = 0;   // home library
  int Location = 0;  // equals Library while on the shelf
  double Due = 0;    // days since 1899-12-30; 0 unless on loan
  std::string Barcode;
  TCopyState State() const;
};

struct TSimTitle {
  int CC = 0;  // copy code shared by the copies of this title
  std::string Title, Author, ISBN, Dewey, Edition, Publisher, PubPlace, PubDate;
  std::string Series, SeriesNo, Subject, Genre, Tags, URL, Language, GMD;
  int Collection = 1;
  std::vector<int> Copies;  // indices into the copy list
};

class TSimCatalogue {
 public:
  // Adds every record of a MARC 21 slim collection (plain or gzip, with or
  // without a namespace prefix) as a main server holds it: values without
  // their cataloguing punctuation, the material type as a name, the call
  // number from the Dewey class or the call number fields. Returns the
  // number of records added; throws std::runtime_error when the file cannot
  // be read or parsed.
  int LoadMarcXml(const std::filesystem::path& aFile);
  // Adds aCount titles made from fixed word lists, chosen by aSeed.
  void AddSynthetic(int aCount, std::uint64_t aSeed);
  // Gives every title its copy code, collection and copies. Call once,
  // after the last title was added.
  void Finish(std::uint64_t aSeed);

  const std::vector<TSimTitle>& Titles() const { return zTitles; }
  const std::vector<TSimCopy>& Copies() const { return zCopies; }
  // Copy states change through circulation only.
  TSimCopy& CopyAt(int aIndex) { return zCopies[aIndex]; }
  // Index of the copy with this record number or barcode, -1 when none.
  int FindCopyByID(int aID) const;
  int FindCopyByBarcode(std::string_view aBarcode) const;

 private:
  std::vector<TSimTitle> zTitles;
  std::vector<TSimCopy> zCopies;
};

// A patron of the simulated school, numbered 1 to kPatronCount; its names,
// class group ("7A" to "12C") and year level (7 to 12) follow from aSeed.
struct TSimPatron {
  int ID = 0;
  std::string Barcode, FamilyName, GivenName, Group;
  int Level = 0;
};
TSimPatron SimPatron(int aID, std::uint64_t aSeed);

// A 64-bit mix of a seed and a number (splitmix64): stable across platforms,
// unlike the standard distributions.
std::uint64_t SimHash(std::uint64_t aSeed, std::uint64_t aValue);

// Fixed base of generated due dates (1 March 2025), so they are reproducible.
inline constexpr double kDueBase = 45717.0;
