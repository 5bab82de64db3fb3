#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace afmclean {

// File names are bytes, JSON text is UTF-8. A path that is valid UTF-8 goes
// into a record as it is; any other keeps its exact bytes beside the text:
// obj[key] is the path with each byte that is not UTF-8 shown as U+FFFD (for
// people), obj[key + "_hex"] the path's bytes in hexadecimal (for programs),
// so that two names that differ only in such bytes stay apart.
void putPath(nlohmann::ordered_json& obj, const std::string& key, const std::string& path);
// The exact path putPath stored; empty when there is none.
std::string getPath(const nlohmann::ordered_json& obj, const std::string& key);

bool isUtf8(const std::string& text);
// The text with every byte that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// The path as a terminal may show it: control characters (a newline in a
// file name, an escape sequence) and bytes that are not UTF-8 written as \xHH,
// a backslash as \\; everything else as it is.
std::string shownPath(const std::string& path);

}  // namespace afmclean
