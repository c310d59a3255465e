// Memory and string functions of the DOS runtime.
#ifndef TOVRIN_DOS_STRING_H
#define TOVRIN_DOS_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* dest, const void* src, size_t n);
// The two areas may overlap, unlike with memcpy; Fill in stdio.cpp needs this when it slides the
// tail of a window to the front of the same buffer.
void* memmove(void* dest, const void* src, size_t n);
void* memset(void* dest, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
size_t strlen(const char* s);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t n);
char* strcpy(char* dest, const char* src);
// Leaves dest without a closing NUL when src has n or more characters.
char* strncpy(char* dest, const char* src, size_t n);
char* strchr(const char* s, int c);
char* strrchr(const char* s, int c);
char* strstr(const char* haystack, const char* needle);

#ifdef __cplusplus
}
#endif

#endif
