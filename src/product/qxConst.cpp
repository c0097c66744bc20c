#include "qxConst.h"

#include "kxStrings.h"

namespace {

struct TFieldLabel {
  std::string_view Field;
  std::string_view Label;
};

constexpr TFieldLabel kFieldLabels[] = {
    {"title", "Title"},
    {"author", "Author"},
    {"isbn", "ISBN"},
    {"gmd", "Material Type (GMD)"},
    {"series", "Series"},
    {"seriesno", "Series No"},
    {"dewey", "Call Number"},
    {"genre", "Genre"},
    {"language", "Language"},
    {"publisher", "Publisher"},
    {"pubplace", "Pub.Place"},
    {"pubdate", "Pub.Date"},
    {"familyname", "Family Name"},
    {"givenname", "Given Name(s)"},
    {"preferredname", "Preferred Name"},
    {"group", "Group"},
    {"level", "Level"},
    {"searchable", "Searchable"},
};

}  // namespace

std::string FieldLabel(std::string_view aFieldName) {
  for (const TFieldLabel& row : kFieldLabels)
    if (SameText(row.Field, aFieldName)) return std::string(row.Label);
  return std::string(aFieldName);
}
