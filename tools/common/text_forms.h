// How the tools write numbers, bytes and strings (hostlib/text_forms.h): hex
// with an h suffix for people, hex byte runs, JSON string literals for
// scripts.
#ifndef TOVRIN_TOOLS_COMMON_TEXT_FORMS_H
#define TOVRIN_TOOLS_COMMON_TEXT_FORMS_H

#include "hostlib/text_forms.h"

namespace tool {

using hostlib::Hex;
using hostlib::HexBytes;
using hostlib::JsonString;

}  // namespace tool

#endif
