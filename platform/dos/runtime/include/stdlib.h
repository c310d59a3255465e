// Heap, number parsing and program end of the DOS runtime. There is no
// strtod: floating point is not built for DOS.
#ifndef TOVRIN_DOS_STDLIB_H
#define TOVRIN_DOS_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

#ifdef __cplusplus
extern "C" {
#endif

void* malloc(size_t size);
void free(void* p);
unsigned long strtoul(const char* text, char** end, int base);
long strtol(const char* text, char** end, int base);
int atexit(void (*function)(void));
void exit(int code) __attribute__((noreturn));
void abort(void) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
