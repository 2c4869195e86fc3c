/*
 * Cuts a text into fields at one separator character and turns received bytes into text. GetFields
 * counts the fields first, so that a negative field number can become a positive one, then walks
 * the text once; GetField is its one-field case.
 */
#include "app/Fields.h"

int CountFields(const wxString& text, wxChar separator)
{
    int n = 1;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (*it == separator)
            ++n;
    return n;
}

wxString GetFields(const wxString& text, int first, int count, wxChar separator)
{
    const int n = CountFields(text, separator);
    if (first > n)
        return wxString();
    if (first < 0)
        first = n + first + 1;

    const size_t length = text.length();
    size_t start = 0;
    // Trace of "a;b;c", field 2, count 1: the first ';' has k = 2, so start = 2; the second ';'
    // has k = 3 = first + count, so the result is Mid(2, 1) = "b".
    int k = 2; // number of the field that begins after the next separator
    size_t i = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++i)
    {
        // At the last character the field runs to the end of the text, so that character is kept
        // in the result.
        const bool last = (i + 1 == length);
        if (*it != separator && !last)
            continue;
        if (first + count == k)
            return last ? text.Mid(start, i - start + 1) : text.Mid(start, i - start);
        if (first == k)
            start = i + 1;
        ++k;
    }
    return wxString();
}

wxString GetField(const wxString& text, int n, wxChar separator)
{
    return GetFields(text, n, 1, separator);
}

wxString DecodeWireText(const char* data, size_t size)
{
    if (size == 0)
        return wxString();
    // FromUTF8 gives an empty text for bytes that are not valid UTF-8, which sends them to the
    // ISO-8859-1 decoding below.
    const wxString utf8 = wxString::FromUTF8(data, size);
    if (!utf8.empty())
        return utf8;
    return wxString(data, wxConvISO8859_1, size);
}

wxString DecodeWireText(const std::string& bytes)
{
    return DecodeWireText(bytes.data(), bytes.size());
}
