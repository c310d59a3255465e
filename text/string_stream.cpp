// String: insertion into an output stream and extraction from an input stream.
#include "text/string_stream.h"

std::ostream& operator<<(std::ostream& out, const String& s) {
    // A String without a buffer has stored length 0 and text length 0, so the
    // last branch writes nothing for it.
    if (s.TextLength() < s.Length()) {
        return out << s.CStr();
    }
    const char* t = s.CStr();
    for (int16_t i = 0; i < s.Length(); ++i) {
        out.put(t[i]);
    }
    return out;
}

std::istream& operator>>(std::istream& in, String& s) {
    if (s.Length() == 0) {
        return in;
    }
    // The buffer holds Length + 1 bytes; get stores at most Length - 1
    // characters and the NUL.
    in.get(&s.CharAt(1), s.Length());
    return in;
}
