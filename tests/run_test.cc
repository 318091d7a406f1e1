/*
 * Runs tables of cases through parse_setting() and check_settings(), each tested apart from the
 * other. A failed expectation names its input, so one bad row can be told from the rest.
 */
#include "run/run.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dirweave {
namespace {

// A sign uses up one of the two characters but leading blanks do not: "-12" gives -1, while "  34"
// gives 34. Text without a leading number gives 0.
TEST(ParseSettingTest, ReadsAtMostTwoCharacters) {
  const struct {
    const char* arg;
    int value;
  } cases[] = {
      {"32", 32},  {"123", 12}, {"340", 34}, {"05", 5},   {"-5", -5},
      {"-12", -1}, {"+7", 7},   {"7x", 7},   {"0x1F", 0}, {"x7", 0},
      {"x", 0},    {"-", 0},    {"+", 0},    {"", 0},     {"  34", 34},
      {"\t 9", 9}, {"99", 99},  {"- 5", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_setting(c.arg), c.value) << '"' << c.arg << '"';
  }
}

// The accepted pairs include both extremes: 2, 3 at the bottom and 33, 34 at the top.
TEST(CheckSettingsTest, ChecksInOrder) {
  const char* const kText = "text position must be less than 35";
  const char* const kMarkBelowText = "position must be less than text";
  const char* const kMarkAboveOne = "position is 1 or less";
  const struct {
    int mark_pos;
    int text_pos;
    const char* error;  // part of the message, or null for accepted settings
  } cases[] = {
      {32, 34, nullptr},        {2, 3, nullptr},
      {33, 34, nullptr},        {12, 34, nullptr},
      {32, 35, kText},          {40, 99, kText},
      {32, 32, kMarkBelowText}, {33, 32, kMarkBelowText},
      {10, 0, kMarkBelowText},  {1, 34, kMarkAboveOne},
      {-5, 10, kMarkAboveOne},  {0, 10, kMarkAboveOne},
  };
  for (const auto& c : cases) {
    const char* error = check_settings(c.mark_pos, c.text_pos);
    if (c.error == nullptr) {
      EXPECT_EQ(error, nullptr) << c.mark_pos << ", " << c.text_pos;
    } else {
      // Must be fatal, since strstr() below may not be given null.
      ASSERT_NE(error, nullptr) << c.mark_pos << ", " << c.text_pos;
      EXPECT_NE(std::strstr(error, c.error), nullptr) << error;
    }
  }
}

}  // namespace
}  // namespace dirweave
