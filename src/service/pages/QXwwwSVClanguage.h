// The language of a page: chosen per request from "lang=" in the query, the
// browser's Accept-Language and the web setting DefaultLanguage, among the
// languages whose catalogue is installed (TMessageCatalogue); and the page
// parts that depend on it: month names, the <html lang> value, the language
// chooser at the foot of every page and the "lang=" kept in a page's links.
//
// Thread-safety: no state of their own. MonthAbbreviation answers in the
// language of the calling thread's TLanguageScope; LanguageChooser makes
// scopes of its own and puts the thread's language back.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

class TMessageCatalogue;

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

// The value of <html lang> for an installed language ("pt_BR" -> "pt-BR").
std::string HTMLlang(std::string_view aLanguage);

// "Jan" ... "Dec" for 1..12 in the calling thread's language; "" otherwise.
std::string MonthAbbreviation(int aMonth);

// The query item that keeps a chosen language in a page's own links:
// "&lang=<aQueryLanguage>" ("" when the language was not asked for in the
// query, so that links stay as they were).
std::string KeepLanguage(std::string_view aQueryLanguage);

// The language chooser: a labelled navigation list with one link per
// installed language, each named in its own language with its lang
// attribute; the current one is marked, not linked. The links repeat the
// request's query (aParams, raw) with "lang=" replaced. "" when only one
// language is installed.
std::string LanguageChooser(const TMessageCatalogue& aCatalogue, std::string_view aCurrent,
                            const std::vector<std::string>& aParams);
