// The uploads a scan has planned, looked for by name: every name planned is found at its
// own place, through any number of growths of the table, and a name differing from a
// planned one by a byte, a case or its length is not found.

#include <gtest/gtest.h>

#include <string>

#include "mover/PlannedUploads.h"

namespace korvan {
namespace {

std::string NameOf(std::size_t i) {
  return "F" + std::to_string(i) + ".ZIP";
}

TEST(PlannedUploads, EachPlannedNameIsFoundAtItsPlaceAndNoOtherName) {
  PlannedUploads planned;
  EXPECT_FALSE(planned.Find("F1.ZIP"));
  constexpr std::size_t kNames = 20'000;
  for (std::size_t i = 0; i < kNames; ++i) {
    ASSERT_FALSE(planned.contains(NameOf(i))) << i;
    planned.Add(NameOf(i), 3 * i);
  }
  EXPECT_EQ(planned.size(), kNames);
  for (std::size_t i = 0; i < kNames; ++i) {
    const std::optional<std::size_t> place = planned.Find(NameOf(i));
    ASSERT_TRUE(place) << NameOf(i);
    EXPECT_EQ(*place, 3 * i);
  }
  for (const char* other : {"f1.zip", "F1.ZI", "F1.ZIPX", "F1.ZIP ", "", "F20000.ZIP", "F-1.ZIP"})
    EXPECT_FALSE(planned.Find(other)) << '"' << other << '"';
}

TEST(PlannedUploads, ANameWithBytesFromEightyUpAndAnEmptyNameAreNamesLikeAnyOther) {
  PlannedUploads planned;
  planned.Add("\x82T\x90.ZIP", 7);
  planned.Add("", 9);
  EXPECT_EQ(planned.Find("\x82T\x90.ZIP"), 7u);
  EXPECT_EQ(planned.Find(""), 9u);
  EXPECT_FALSE(planned.Find("\x90T\x82.ZIP"));
}

}  // namespace
}  // namespace korvan
