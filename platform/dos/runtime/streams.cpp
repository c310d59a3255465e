// The stream library of the DOS runtime: stream buffer defaults, output and
// input streams and the file buffer.
#include <fstream>
#include <istream>
#include <ostream>
#include <stdio.h>
#include <string.h>

namespace std {

// ---- streambuf ------------------------------------------------------------

streamsize streambuf::xsputn(const char_type* s, streamsize n) {
    // Fills the put area in chunks while it has room. With no room, or no put area at all,
    // overflow takes one character at a time; a result below n means overflow failed.
    streamsize done = 0;
    while (done < n) {
        if (pptr_ < epptr_) {
            streamsize room = epptr_ - pptr_;
            streamsize chunk = n - done < room ? n - done : room;
            memcpy(pptr_, s + done, static_cast<size_t>(chunk));
            pptr_ += chunk;
            done += chunk;
        } else if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[done])), traits_type::eof())) {
            break;
        } else {
            ++done;
        }
    }
    return done;
}

streamsize streambuf::xsgetn(char_type* s, streamsize n) {
    streamsize done = 0;
    while (done < n) {
        int_type c = sbumpc();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            break;
        }
        s[done++] = traits_type::to_char_type(c);
    }
    return done;
}

// ---- ostream --------------------------------------------------------------

bool ostream::Prepare() {
    // A stream that is not good gets failbit as well, and the caller then writes nothing.
    if (!good()) {
        setstate(failbit);
        return false;
    }
    // The tied stream's pending text goes out before this stream's own.
    if (tie() != nullptr && tie() != this) {
        tie()->flush();
    }
    return true;
}

void ostream::Finish() {
    if ((flags() & unitbuf) != 0) {
        flush();
    }
}

ostream& ostream::put(char c) {
    if (Prepare()) {
        if (traits_type::eq_int_type(rdbuf()->sputc(c), traits_type::eof())) {
            setstate(badbit);
        }
        Finish();
    }
    return *this;
}

ostream& ostream::write(const char* s, streamsize n) {
    if (Prepare()) {
        if (rdbuf()->sputn(s, n) != n) {
            setstate(badbit);
        }
        Finish();
    }
    return *this;
}

ostream& ostream::flush() {
    // Does not go through Prepare, so buffered text is still pushed out when the stream has
    // already failed.
    if (rdbuf() != nullptr && rdbuf()->pubsync() == -1) {
        setstate(badbit);
    }
    return *this;
}

ostream& ostream::WritePadded(const char* s, streamsize n) {
    if (!Prepare()) {
        return *this;
    }
    // Width 5 with 3 characters gives 2 fill characters; width 2 gives none, and the text is never
    // cut.
    streamsize pad = width() > n ? width() - n : 0;
    // A width holds for one output only. When Prepare fails it stays set.
    width(0);
    // Only left puts the fill after the text; any other adjustment, or none, puts it in front.
    bool left = (flags() & adjustfield) == ios_base::left;
    bool ok = true;
    for (streamsize i = 0; ok && !left && i < pad; ++i) {
        ok = !traits_type::eq_int_type(rdbuf()->sputc(fill()), traits_type::eof());
    }
    ok = ok && rdbuf()->sputn(s, n) == n;
    for (streamsize i = 0; ok && left && i < pad; ++i) {
        ok = !traits_type::eq_int_type(rdbuf()->sputc(fill()), traits_type::eof());
    }
    if (!ok) {
        setstate(badbit);
    }
    Finish();
    return *this;
}

ostream& operator<<(ostream& out, const char* s) {
    if (s == nullptr) {
        out.setstate(ios_base::badbit);
        return out;
    }
    return out.WritePadded(s, static_cast<streamsize>(strlen(s)));
}

// Goes through WritePadded so that width and fill apply to a single character too, which put
// ignores.
ostream& operator<<(ostream& out, char c) { return out.WritePadded(&c, 1); }

ostream& endl(ostream& out) { return out.put('\n').flush(); }

ostream& ends(ostream& out) { return out.put('\0'); }

ostream& flush(ostream& out) { return out.flush(); }

// ---- istream --------------------------------------------------------------

istream::int_type istream::get() {
    count_ = 0;
    if (!good()) {
        setstate(failbit);
        return traits_type::eof();
    }
    int_type c = rdbuf()->sbumpc();
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        setstate(eofbit | failbit);
    } else {
        count_ = 1;
    }
    return c;
}

istream& istream::get(char* s, streamsize n, char delim) {
    count_ = 0;
    if (n <= 0) {
        setstate(failbit);
        return *this;
    }
    if (good()) {
        // Looks at a character with sgetc and consumes it only once stored, so the delimiter stays
        // in the stream for the next read. With n = 4 at most 3 characters are stored, leaving
        // room for the NUL.
        while (count_ < n - 1) {
            int_type c = rdbuf()->sgetc();
            if (traits_type::eq_int_type(c, traits_type::eof())) {
                setstate(eofbit);
                break;
            }
            if (traits_type::to_char_type(c) == delim) {
                break;
            }
            s[count_++] = traits_type::to_char_type(c);
            rdbuf()->sbumpc();
        }
    }
    s[count_] = '\0';
    // Storing nothing is a failure, even when the delimiter simply came first, as on an empty
    // line.
    if (count_ == 0) {
        setstate(failbit);
    }
    return *this;
}

// ---- filebuf --------------------------------------------------------------

filebuf* filebuf::open(const char* name, ios_base::openmode mode) {
    if (file_ != nullptr) {
        return nullptr;
    }
    // Only these bits choose the stdio mode; binary and ate are handled further down. Combinations
    // without a case, such as trunc without out, are refused.
    const ios_base::openmode kinds = ios_base::in | ios_base::out | ios_base::trunc | ios_base::app;
    const char* stdioMode;
    switch (mode & kinds) {
    case ios_base::out:
    case ios_base::out | ios_base::trunc:
        stdioMode = "w";
        break;
    case ios_base::app:
    case ios_base::out | ios_base::app:
        stdioMode = "a";
        break;
    case ios_base::in:
        stdioMode = "r";
        break;
    case ios_base::in | ios_base::out:
        stdioMode = "r+";
        break;
    case ios_base::in | ios_base::out | ios_base::trunc:
        stdioMode = "w+";
        break;
    case ios_base::in | ios_base::app:
    case ios_base::in | ios_base::out | ios_base::app:
        stdioMode = "a+";
        break;
    default:
        return nullptr;
    }
    // Holds the longest result: two mode characters, the 'b' and the NUL.
    char full[4];
    size_t n = strlen(stdioMode);
    memcpy(full, stdioMode, n);
    // Without the 'b', stdio writes each '\n' as CR LF; reading translates nothing in either mode.
    if ((mode & ios_base::binary) != 0) {
        full[n++] = 'b';
    }
    full[n] = '\0';
    file_ = fopen(name, full);
    if (file_ == nullptr) {
        return nullptr;
    }
    if ((mode & ios_base::ate) != 0 && fseek(file_, 0, SEEK_END) != 0) {
        close();
        return nullptr;
    }
    return this;
}

filebuf* filebuf::close() {
    if (file_ == nullptr) {
        return nullptr;
    }
    int result = fclose(file_);
    // Cleared even when fclose reports an error, because the FILE slot is released either way; the
    // filebuf can then be opened again.
    file_ = nullptr;
    return result == 0 ? this : nullptr;
}

filebuf::int_type filebuf::overflow(int_type c) {
    if (file_ == nullptr) {
        return traits_type::eof();
    }
    // An eof argument means there is no character to write; the result only has to differ from eof
    // to signal success.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    return fputc(c, file_) == EOF ? traits_type::eof() : c;
}

streamsize filebuf::xsputn(const char_type* s, streamsize n) {
    if (file_ == nullptr || n <= 0) {
        return 0;
    }
    // All or nothing: fwrite returns 0 on any error, even if some bytes have already reached the
    // disk.
    return fwrite(s, 1, static_cast<size_t>(n), file_) == static_cast<size_t>(n) ? n : 0;
}

int filebuf::sync() { return file_ == nullptr || fflush(file_) == 0 ? 0 : -1; }

filebuf::int_type filebuf::underflow() {
    if (file_ == nullptr) {
        return traits_type::eof();
    }
    // Peeks by reading one character and stepping back over it, so repeated calls return the same
    // character; uflow reads without stepping back.
    int c = fgetc(file_);
    if (c != EOF) {
        fseek(file_, -1, SEEK_CUR);  // served from the FILE's window
    }
    return c == EOF ? traits_type::eof() : c;
}

filebuf::int_type filebuf::uflow() {
    if (file_ == nullptr) {
        return traits_type::eof();
    }
    int c = fgetc(file_);
    return c == EOF ? traits_type::eof() : c;
}

filebuf::pos_type filebuf::seekoff(off_type off, ios_base::seekdir dir, ios_base::openmode) {
    // The FILE has one position for reading and writing, so the openmode is ignored. dir is passed
    // on as whence, so its values must equal SEEK_SET, SEEK_CUR and SEEK_END.
    if (file_ == nullptr || fseek(file_, off, dir) != 0) {
        return pos_type(-1);
    }
    return ftell(file_);
}

filebuf::pos_type filebuf::seekpos(pos_type pos, ios_base::openmode which) {
    return seekoff(pos, ios_base::beg, which);
}

}  // namespace std
