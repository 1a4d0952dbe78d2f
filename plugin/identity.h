#pragma once

// Converts a NUL-terminated wide text to a newly allocated UTF-8 text owned by
// the caller (release with delete[]). 0 on success; -1 and a null result on failure.
int wcharToUtf8(const wchar_t* text, char** result);
