// Buffered files over DOS handles and printf-style formatting, DOS runtime.
//
// Files opened without "b" and the standard streams are in text mode: a line
// feed is written as carriage return + line feed. Reads are never translated.
#ifndef TOVRIN_DOS_STDIO_H
#define TOVRIN_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define BUFSIZ 512
#define FOPEN_MAX 12

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DosFile FILE;

extern FILE* const stdout;
extern FILE* const stderr;

FILE* fopen(const char* path, const char* mode);
int fclose(FILE* f);
int fflush(FILE* f);  // null: every open file
size_t fread(void* buffer, size_t size, size_t count, FILE* f);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* f);
int fgetc(FILE* f);
int fputc(int c, FILE* f);
int fputs(const char* s, FILE* f);
int putchar(int c);
int puts(const char* s);
int fseek(FILE* f, long offset, int whence);
long ftell(FILE* f);
int feof(FILE* f);
int ferror(FILE* f);
void clearerr(FILE* f);
int remove(const char* path);

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sprintf(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int snprintf(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
int vfprintf(FILE* f, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int vsprintf(char* out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int vsnprintf(char* out, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

#define getc(f) fgetc(f)
#define putc(c, f) fputc((c), (f))

#ifdef __cplusplus
}
#endif

#endif
