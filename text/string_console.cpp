// String: writing a String to the console in a text attribute.
#include "text/string.h"

#include "platform/platform.h"  // GetConsoleState, SetConsoleState, ConsolePutChar

void String::PutColoured(uint8_t attribute) const {
    if (text == nullptr) {
        return;
    }
    ConsoleState state;
    platform::GetConsoleState(state);
    state.attribute = attribute;
    platform::SetConsoleState(state);
    for (const char* p = text; *p != '\0'; ++p) {
        platform::ConsolePutChar(*p, attribute);
    }
}
