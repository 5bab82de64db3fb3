#pragma once

#include <string>

namespace vanmoro {

// The captions of the forms are written in the Windows-1252 code page, as the
// form descriptions stored them; the toolkit draws UTF-8. Bytes below 0x80
// are the same in both; 0xA0..0xFF are the Latin-1 code points; 0x80..0x9F
// hold the typographic extras (euro sign, quotes, dashes...), and the five
// unassigned ones among them become U+FFFD.
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace vanmoro
