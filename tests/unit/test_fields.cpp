/*
 * Table-driven checks of GetField, GetFields and CountFields, which split a text on one separator
 * character. Fields are numbered from 1, negative numbers count from the end, and zero or an
 * out-of-range number gives an empty text.
 */
#include "app/Fields.h"

#include <gtest/gtest.h>

namespace
{
// One table row: the text, the field number n (1 for the first, -1 for the last), the separator
// and the expected field.
struct FieldCase
{
    const char* text;
    int n;
    char separator;
    const char* expected;
};

TEST(Fields, GetFieldTable)
{
    const FieldCase cases[] = {
        {"whole", 1, ':', "whole"},
        {"whole", 2, ':', ""},
        {"whole", -1, ':', "whole"},
        {"10.0.0.7:4848", 1, ':', "10.0.0.7"},
        {"10.0.0.7:4848", 2, ':', "4848"},
        {"10.0.0.7:4848", 3, ':', ""},
        {"10.0.0.7:4848", -1, ':', "4848"},
        {"10.0.0.7:4848", -2, ':', "10.0.0.7"},
        {"10.0.0.7", 3, '.', "0"},
        {"10.0.0.7", 4, '.', "7"},
        // A separator at the end: the last field is empty and the one before
        // it comes back with the separator attached.
        {"a:b:", -1, ':', ""},
        {"a:b:", 2, ':', "b:"},
        {"a:b:", 3, ':', ""},
        {"a::c", 2, ':', ""},
        {"a::c", 3, ':', "c"},
        {":b", 1, ':', ""},
        {":b", 2, ':', "b"},
        {"", 1, ':', ""},
        {"", -1, ':', ""},
        {"x", 0, ':', ""},
        {"a:b", -5, ':', ""},
        {"NICK user", 2, ' ', "user"},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(GetField(c.text, c.n, c.separator), wxString(c.expected))
            << "text '" << c.text << "' field " << c.n;
}

TEST(Fields, GetFieldsKeepsSeparatorsBetween)
{
    // GetFields takes a first field and a count and keeps the separators between the fields it
    // returns; a count past the last field, as 2 and 9 on four fields, gives an empty text.
    EXPECT_EQ(GetFields("a b c d", 2, 2, ' '), "b c");
    EXPECT_EQ(GetFields("a b c d", 2, 3, ' '), "b c d");
    EXPECT_EQ(GetFields("a b c d", 1, 4, ' '), "a b c d");
    EXPECT_EQ(GetFields("a b c d", 2, 9, ' '), "");
    // Field 4 is ":rest", and with a count of 3 the result runs on through "of" and "it".
    EXPECT_EQ(GetFields(":server 321 nick :rest of it", 4, 3, ' '), ":rest of it");
}

TEST(Fields, CountFields)
{
    // The count is the number of separators plus one, so an empty text has one field.
    EXPECT_EQ(CountFields("", ':'), 1);
    EXPECT_EQ(CountFields("", ' '), 1);
    EXPECT_EQ(CountFields("a", ':'), 1);
    EXPECT_EQ(CountFields("a:b", ':'), 2);
    EXPECT_EQ(CountFields("a:b:", ':'), 3);
    EXPECT_EQ(CountFields(":::", ':'), 4);
}
} // namespace
