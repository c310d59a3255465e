// std::cout of the DOS runtime, over stdout. Defined as raw storage under the
// mangled name, so that it can be
// built before every other global object and is never destroyed: output in
// destructors and at exit still works.
#include <new>
#include <ostream>
#include <stdio.h>

namespace std {

namespace {

// cout's own buffer: no put area, every character goes into stdout, so the
// stream and printf share one FILE and keep their order.
class StdoutBuffer : public streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return fputc(c, stdout) == EOF ? traits_type::eof() : c;
    }
    streamsize xsputn(const char_type* s, streamsize n) override {
        return n > 0 && fwrite(s, 1, static_cast<size_t>(n), stdout) == static_cast<size_t>(n) ? n : 0;
    }
    int sync() override { return fflush(stdout) == 0 ? 0 : -1; }
};

// Constructed before every other global object, never destroyed.
alignas(StdoutBuffer) char gStdoutBufferStorage[sizeof(StdoutBuffer)];

}  // namespace

alignas(ostream) char gCoutStorage[sizeof(ostream)] asm("_ZSt4cout");

namespace {
__attribute__((constructor(101))) void ConstructCout() {
    StdoutBuffer* buffer = new (gStdoutBufferStorage) StdoutBuffer;
    new (gCoutStorage) ostream(buffer);
}
}  // namespace

}  // namespace std
