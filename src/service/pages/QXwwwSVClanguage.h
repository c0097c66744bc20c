// The language of a page: chosen per request from "lang=" in the query, the
// browser's Accept-Language and the web setting DefaultLanguage, among the
// languages whose catalogue is installed (TMessageCatalogue). The page parts
// that depend on it are in QXwwwSVClanguageParts.h.
//
// Thread-safety: no state of their own.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The installed language (as aInstalled spells it) for a request:
//  1. aQuery (the "lang=" value) when it names an installed language, or its
//     main language does ("fr-CA" -> "fr");
//  2. else the Accept-Language entries by falling q-value (equal ones in the
//     header's order; q=0 means "not this one"), each matched the same way;
//     "*" stands for the default;
//  3. else aDefault when installed; else aInstalled's first (the source language).
// Names are compared without regard to case, "-" and "_" alike.
// REQUIRES: aInstalled is not empty.
std::string ChooseLanguage(std::span<const std::string> aInstalled, std::string_view aQuery,
                           std::string_view aAcceptLanguage, std::string_view aDefault);

// The installed language that aTag names, or whose main language it names
// ("fr-CA" -> "fr"); "" when none.
std::string MatchLanguage(std::span<const std::string> aInstalled, std::string_view aTag);
