/*
 * Builds a repeatable synthetic library catalogue: titles, patrons and copies get their fields
 * from fixed word lists, chosen by slices of a 64-bit mix of a seed and an index, so the same seed
 * gives the same data every time. AddSynthetic appends titles without numbering them. Finish must
 * run afterwards: it numbers the titles, assigns collections and rebuilds the whole copy list from
 * scratch. The copy lookups depend on Finish's numbering, where a copy's ID is its position plus
 * one and its barcode is "R" followed by the zero-padded ID.
 */
#include "qxsimCatalogue.h"

#include <algorithm>
#include <array>

#include "kxStrings.h"

namespace {

// ---- synthetic titles ------------------------------------------------------

constexpr std::array kAdjectives = {"Silent", "Golden", "Lost", "Hidden", "Ancient", "Secret", "Wild", "Forgotten",
                                    "Brave", "Little", "Great", "Dark", "Bright", "Frozen", "Broken", "Final",
                                    "Red", "Curious", "Endless", "Quiet", "Restless", "Midnight", "Iron", "Painted"};
constexpr std::array kNouns = {"River", "Garden", "Mountain", "Island", "Kingdom", "Forest", "Journey", "Promise",
                               "Winter", "Lighthouse", "Dragon", "Ocean", "Castle", "Storm", "Voyage", "Shadow",
                               "Empire", "Harbour", "Letter", "Machine", "Orchard", "Station", "Bridge", "Song"};
constexpr std::array kPlaces = {"Australia", "Europe", "the Pacific", "Ancient Rome", "Egypt", "China",
                                "the Arctic", "India", "Africa", "the Americas", "Japan", "Greece"};
constexpr std::array kTopics = {"Birds", "Cats & Dogs", "Mathematics", "Space", "Dinosaurs", "Music", "Cooking",
                                "Volcanoes", "Computers", "Art", "Gardening", "Sport", "Weather", "Insects",
                                "Chemistry", "Poetry"};
// Matches kTopics entry by entry, and AddSynthetic uses one index for both, so a Dewey number
// always fits its topic; the two arrays must keep the same length and order.
constexpr std::array kTopicDewey = {"598", "636.7", "510", "520", "567.9", "780", "641.5", "551.21",
                                    "004", "700", "635", "796", "551.6", "595.7", "540", "808.81"};
constexpr std::array kSubdivisions = {"History", "Juvenile literature", "Fiction", "Study and teaching", "Pictorial works"};
constexpr std::array kGivenNames = {"Emma", "Oliver", "Charlotte", "Jack", "Amelia", "William", "Mia", "Noah",
                                    "Grace", "Thomas", "Chloe", "James", "Ruby", "Lucas", "Isla", "Henry"};
constexpr std::array kSurnames = {"Smith", "Nguyen", "Brown", "Wilson", "Taylor", "O'Brien", "Martin", "Anderson",
                                  "Thompson", "White", "Walker", "Harris", "Lee", "Ryan", "Robinson", "Kelly",
                                  "King", "Campbell", "Clarke", "Mitchell"};
constexpr std::array kPublishers = {"Penguin,", "Allen & Unwin,", "Scholastic,", "HarperCollins,",
                                    "Walker Books,", "Oxford University Press,", "Hachette,", "Macmillan,"};
constexpr std::array kPubPlaces = {"Melbourne :", "Sydney :", "London :", "New York :", "Oxford :", "Auckland :"};
constexpr std::array kGenres = {"Adventure", "Fantasy", "Mystery", "Science fiction", "Historical fiction",
                                "Humour", "Biography", "Poetry"};
constexpr std::array kTags = {"award winner", "book club", "staff pick", "classic", "new"};
// Repeated entries weight the pick: five "Book" out of eight entries make it the result for 5 of
// every 8 hash values.
constexpr std::array kGMDs = {"Book", "Book", "Book", "Book", "Book", "eBook", "DVD", "Audiobook"};
constexpr std::array kLanguages = {"English", "English", "English", "English", "English", "English",
                                   "English", "French", "German", "Spanish"};

// The modulo keeps any hash inside the list; callers shift the hash by different amounts so that
// different fields draw on different bits.
template <typename Array>
std::string Pick(const Array& aList, std::uint64_t aHash) {
  return aList[aHash % aList.size()];
}

// A 13-digit ISBN with a valid check digit.
std::string MakeISBN(std::uint64_t aHash) {
  std::string digits = "978";
  // Each digit comes from one 4-bit slice of the hash taken modulo 10, so the nine digits use the
  // low 36 bits.
  for (int i = 0; i < 9; ++i) digits += static_cast<char>('0' + (aHash >> (i * 4)) % 10);
  int sum = 0;
  // ISBN-13 weights alternate 1 and 3 from the first digit, and the check digit brings the
  // weighted total up to a multiple of 10: a sum of 87 gives (10-7)%10 = 3, and a sum of 90 gives
  // 0 through the outer modulo.
  for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits;
}

std::string MakeTitle(std::uint64_t h) {
  const std::string adj = Pick(kAdjectives, h >> 8), noun = Pick(kNouns, h >> 16), noun2 = Pick(kNouns, h >> 24);
  const std::string place = Pick(kPlaces, h >> 32), topic = Pick(kTopics, h >> 40);
  // The pattern comes from the low bits, while the words use bits 8 and up. noun and noun2 can be
  // the same word.
  switch (h % 10) {
    case 0: return "The " + adj + " " + noun;
    case 1: return "A History of " + topic;
    case 2: return noun + " of the " + adj + " " + noun2;
    case 3: return "The " + noun + " and the " + noun2;
    case 4: return adj + " " + noun + "s";
    case 5: return "The History of " + place;
    case 6: return Pick(kGivenNames, h >> 48) + "'s " + adj + " " + noun;
    case 7: return "Secrets of " + place;
    case 8: return "Understanding " + topic;
    default: return topic + " of " + place;
  }
}

}  // namespace

std::string LibraryName(int aLibrary) {
  switch (aLibrary) {
    case kLibMain: return "Main Library";
    case kLibSenior: return "Senior Library";
    case kLibJunior: return "Junior Library";
    case kLibWorkroom: return "Workroom";
    case kLibVirtual: return "Virtual";
    case kLibLost: return "Lost";
    case kLibOrdered: return "On Order";
    // Numbers without a name fall back to "Library N".
    default: return "Library " + IntToStr(aLibrary);
  }
}

TSimPatron SimPatron(int aID, std::uint64_t aSeed) {
  // XOR with a constant gives patrons a hash stream that differs from the titles' stream for the
  // same seed.
  const std::uint64_t h = SimHash(aSeed ^ 0xBEEF, static_cast<std::uint64_t>(aID));
  TSimPatron p;
  p.ID = aID;
  const std::string digits = IntToStr(aID);
  // Pads to at least five digits, so ID 42 becomes "P00042"; longer IDs are kept whole.
  p.Barcode = "P" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
  p.FamilyName = Pick(kSurnames, h);
  p.GivenName = Pick(kGivenNames, h >> 8);
  // Level runs from 7 to 12, and Group adds a letter A to C, as in "9B".
  p.Level = 7 + static_cast<int>((h >> 16) % 6);
  p.Group = IntToStr(p.Level) + static_cast<char>('A' + (h >> 24) % 3);
  return p;
}

TCopyState TSimCopy::State() const {
  // Home library is checked first. Any location that is not a library, lost or ordered counts as a
  // loan.
  if (Location == Library) return TCopyState::OnShelf;
  if (Location == kLibLost) return TCopyState::Lost;
  if (Location == kLibOrdered) return TCopyState::Ordered;
  return TCopyState::OnLoan;
}

std::uint64_t SimHash(std::uint64_t aSeed, std::uint64_t aValue) {
  // The seed and value are combined, then put through three xor-shift-multiply rounds, so
  // neighbouring indexes give unrelated bits.
  std::uint64_t z = aSeed * 0x9E3779B97F4A7C15ULL + aValue + 0x632BE59BD9B4E019ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void TSimCatalogue::AddSynthetic(int aCount, std::uint64_t aSeed) {
  const std::size_t first = zTitles.size();
  for (int i = 0; i < aCount; ++i) {
    // n carries on from the titles already present, so a second call extends the list instead of
    // repeating it; each title takes three hashes at n*8, n*8+1 and n*8+2.
    const std::uint64_t n = first + i;
    const std::uint64_t h = SimHash(aSeed, n * 8), h2 = SimHash(aSeed, n * 8 + 1), h3 = SimHash(aSeed, n * 8 + 2);
    TSimTitle t;
    t.Title = MakeTitle(h);
    const std::string surname = Pick(kSurnames, h2);
    t.Author = surname + ", " + Pick(kGivenNames, h2 >> 8) + ".";
    const std::size_t topic = (h2 >> 16) % kTopics.size();
    // The shelf mark is the topic number plus the surname's first three letters in upper case, for
    // example "510 SMI".
    t.Dewey = std::string(kTopicDewey[topic]) + " " + UpperCase(surname.substr(0, 3));
    t.Subject = std::string(kTopics[topic]) + "-" + Pick(kSubdivisions, h2 >> 24);
    // About a third of titles get a second topic, separated by ";".
    if ((h2 >> 32) % 3 == 0) t.Subject += ";" + Pick(kTopics, h2 >> 36);
    t.Genre = Pick(kGenres, h2 >> 44);
    if ((h3 >> 4) % 4 == 0) t.Tags = Pick(kTags, h3 >> 8);
    t.ISBN = MakeISBN(h3 >> 12);
    t.Publisher = Pick(kPublishers, h3 >> 20);
    t.PubPlace = Pick(kPubPlaces, h3 >> 28);
    // Years run from 1960 to 2024, as in "c1987.".
    t.PubDate = "c" + IntToStr(1960 + static_cast<int>((h3 >> 36) % 65)) + ".";
    t.GMD = Pick(kGMDs, h3 >> 44);
    t.Language = Pick(kLanguages, h3 >> 50);
    if ((h >> 56) % 5 == 0) {
      t.Series = "The " + Pick(kAdjectives, h3 >> 2) + " " + Pick(kNouns, h3 >> 6) + " series ;";
      t.SeriesNo = "bk. " + IntToStr(1 + static_cast<int>((h3 >> 10) % 9));
    }
    if ((h >> 60) % 7 == 0) t.URL = "https://library.example/title/" + IntToStr(static_cast<std::int64_t>(n + 1));
    if ((h2 >> 56) % 6 == 0) t.Edition = IntToStr(2 + static_cast<int>((h2 >> 60) % 4)) + "nd ed.";
    zTitles.push_back(std::move(t));
  }
}

void TSimCatalogue::Finish(std::uint64_t aSeed) {
  zCopies.clear();
  for (std::size_t i = 0; i < zTitles.size(); ++i) {
    TSimTitle& t = zTitles[i];
    // Titles are numbered from 1 by position, so numbers only settle once every AddSynthetic call
    // has been made.
    t.CC = static_cast<int>(i) + 1;
    const std::uint64_t h = SimHash(aSeed ^ 0xC0FFEE, i);
    t.Collection = 1 + static_cast<int>(h % kCollectionCount);
    // Each title gets one to four copies.
    const int copies = 1 + static_cast<int>((h >> 8) % 4);
    t.Copies.clear();
    for (int c = 0; c < copies; ++c) {
      const std::uint64_t hc = SimHash(h, c);
      TSimCopy copy;
      // IDs run on across all titles, and FindCopyByID relies on this.
      copy.ID = static_cast<int>(zCopies.size()) + 1;
      copy.Title = static_cast<int>(i);
      copy.Library = static_cast<int>(hc % 3);
      // Zero-pads to six digits, so ID 7 becomes "R000007"; std::min stops the padding from going
      // negative for IDs longer than six digits.
      copy.Barcode = "R" + std::string(6 - std::min<std::size_t>(6, IntToStr(copy.ID).size()), '0') + IntToStr(copy.ID);
      // With a roll from 0 to 99, 60 copies in 100 are on the shelf, 25 on loan, 8 lost and 7 on
      // order.
      const int roll = static_cast<int>((hc >> 8) % 100);
      if (roll < 60) {
        copy.Location = copy.Library;
      } else if (roll < 85) {
        // A loan's location encodes the borrowing patron as kLoanBase+1 up to
        // kLoanBase+kPatronCount.
        copy.Location = kLoanBase + 1 + static_cast<int>((hc >> 16) % kPatronCount);
        // Due between a month before and three months after the base date.
        copy.Due = kDueBase - 30 + static_cast<double>((hc >> 24) % 120);
      } else if (roll < 93) {
        copy.Location = kLibLost;
      } else {
        copy.Location = kLibOrdered;
      }
      // Copies holds indexes into zCopies, not copy IDs.
      t.Copies.push_back(static_cast<int>(zCopies.size()));
      zCopies.push_back(std::move(copy));
    }
  }
}

int TSimCatalogue::FindCopyByID(int aID) const {
  // Record numbers are positions + 1 (Finish numbers them that way).
  return aID >= 1 && aID <= static_cast<int>(zCopies.size()) ? aID - 1 : -1;
}

int TSimCatalogue::FindCopyByBarcode(std::string_view aBarcode) const {
  const std::string bc = Trim(aBarcode);
  // Accepts "R" in either case and needs at least one character after it.
  if (bc.size() < 2 || (bc[0] != 'R' && bc[0] != 'r')) return -1;
  std::int32_t id = 0;
  if (!TryStrToInt(bc.substr(1), id)) return -1;
  const int index = FindCopyByID(id);
  // Checking against the stored barcode refuses other spellings that parse to the same number,
  // such as "R7" for "R000007".
  return index >= 0 && SameText(zCopies[index].Barcode, bc) ? index : -1;
}
