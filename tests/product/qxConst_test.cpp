/*
 * Checks that the two sentinel dates are their calendar days and that FieldLabel maps known field
 * names to labels in any case while returning other names unchanged.
 */
#include "qxConst.h"

#include <gtest/gtest.h>

namespace {

TEST(QxConst, SentinelDatesAreTheirCalendarDays) {
  EXPECT_EQ(NullDate, EncodeDate(1950, 1, 1));
  EXPECT_EQ(NeverDate, EncodeDate(2299, 12, 30));
}

// "Subject" and "subject" both come back as given, so the case-insensitive match applies only to
// names that have a label.
TEST(QxConst, FieldLabelsIgnoreCaseAndPassOtherNamesThrough) {
  struct {
    const char* Field;
    const char* Label;
  } const kCases[] = {
      {"DEWEY", "Call Number"},  {"dewey", "Call Number"},   {"gmd", "Material Type (GMD)"},
      {"SeriesNo", "Series No"}, {"pubplace", "Pub.Place"},  {"givenname", "Given Name(s)"},
      {"searchable", "Searchable"}, {"Subject", "Subject"},  {"subject", "subject"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(FieldLabel(c.Field), c.Label) << c.Field;
}

}  // namespace
