// How the client writes typed values into a request and reads them back
// from a reply. Internal to the client; all functions are thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The server's Boolean convention: "-1" for true, "0" for false.
std::string QXboolText(bool aValue);
// A single-precision value in the general number format with the process
// decimal separator, written with the digits that single precision holds
// (12.5 -> "12.5", 0.1 -> "0.1", not the double expansion of the float).
std::string QXsingleText(float aValue);
// The first character (a whole UTF-8 sequence) of aText; empty for "".
std::string QXfirstChar(std::string_view aText);
// A string list in one value: items joined by U+0012, strict (items
// holding it or a double quote are quoted), and the split back.
std::string QXjoinList(const std::vector<std::string>& aItems);
std::vector<std::string> QXsplitList(std::string_view aText);
