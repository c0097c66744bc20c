/*
 * Maps a field name to the label a catalogue page shows. It searches the fixed table linearly,
 * ignoring case, and returns a name without a row unchanged.
 */
#include "qxConst.h"

#include "kxMessages.h"
#include "kxStrings.h"

namespace {

// The labels are texts of the pages' catalogue; a page shows them through Tr.
struct TFieldLabel {
  std::string_view Field;
  std::string_view Label;
};

// The lookup returns the first match, so a field name listed twice would always show the earlier
// row's label.
constexpr TFieldLabel kFieldLabels[] = {
    {"title", TrMark("Title")},
    {"author", TrMark("Author")},
    {"isbn", TrMark("ISBN")},
    {"gmd", TrMark("Material Type (GMD)")},
    {"series", TrMark("Series")},
    {"seriesno", TrMark("Series No")},
    {"dewey", TrMark("Call Number")},
    {"genre", TrMark("Genre")},
    {"language", TrMark("Language")},
    {"publisher", TrMark("Publisher")},
    {"pubplace", TrMark("Pub.Place")},
    {"pubdate", TrMark("Pub.Date")},
    {"familyname", TrMark("Family Name")},
    {"givenname", TrMark("Given Name(s)")},
    {"preferredname", TrMark("Preferred Name")},
    {"group", TrMark("Group")},
    {"level", TrMark("Level")},
    {"searchable", TrMark("Searchable")},
};

}  // namespace

std::string FieldLabel(std::string_view aFieldName) {
  for (const TFieldLabel& row : kFieldLabels)
    if (SameText(row.Field, aFieldName)) return std::string(row.Label);
  // For example, "Barcode" has no row and comes back as "Barcode", while "TITLE" matches the
  // "title" row.
  return std::string(aFieldName);
}
