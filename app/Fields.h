#pragma once

#include <wx/string.h>

#include <string>

// Fields of a text cut at one separator character. Fields count from 1; a
// negative number counts from the end (-1 is the last field); a number past
// the last field gives an empty text.

// 1 + the number of separators in the text (an empty text has one field).
int CountFields(const wxString& text, wxChar separator);

// Fields first .. first + count - 1 with the separators between them.
wxString GetFields(const wxString& text, int first, int count, wxChar separator);

// Field n.
wxString GetField(const wxString& text, int n, wxChar separator);

// Received bytes as text: UTF-8 when they are valid UTF-8, else ISO-8859-1,
// so any bytes give a text.
wxString DecodeWireText(const char* data, size_t size);
wxString DecodeWireText(const std::string& bytes);
