// Trimming of a C text in place, for the fixed-width fields that vendor
// records and drive answers carry.
#ifndef QEX_TRIM_WHITESPACE_H
#define QEX_TRIM_WHITESPACE_H

// Trailing white space becomes NULs; returns the first non-blank character.
char* trim_surrounding_whitespace(char* text);

#endif
