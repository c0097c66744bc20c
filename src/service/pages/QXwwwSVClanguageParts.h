// The page parts that depend on the page's language: the <html lang>
// value, month names, the "lang=" kept in a page's links and the language
// chooser at the foot of every page. The language itself is chosen in
// QXwwwSVClanguage.h.
//
// Thread-safety: no state of their own. MonthAbbreviation answers in the
// language of the calling thread's TLanguageScope; LanguageChooser makes
// scopes of its own and puts the thread's language back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TMessageCatalogue;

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
