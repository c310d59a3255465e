// String: reading a real number from text, the one floating-point part of
// the type (kept apart so that a build without floating point can replace it).
#include "text/string.h"

#include <stdlib.h>

double String::ToReal() const { return strtod(CStr(), nullptr); }

// Every character of the stored length must be a decimal digit, with at most
// one "." among them.
float String::ToReal(float dflt) const {
    if (Length() == 0) {
        return dflt;
    }
    bool pointSeen = false;
    for (int16_t pos = 1; pos <= Length(); ++pos) {
        char c = CharAt(pos);
        if (c == '.') {
            if (pointSeen) {
                return dflt;
            }
            pointSeen = true;
        } else if (c < '0' || c > '9') {
            return dflt;
        }
    }
    return static_cast<float>(strtod(CStr(), nullptr));
}
