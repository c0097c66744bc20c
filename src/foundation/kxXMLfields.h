// Many values of one element read in one pass over its children, for the
// pages that read a dozen values of each of a hundred records: each value is
// the one XMLgetStr and XMLgetAttrStr give, without a look-up, a lock and a
// string per value.
//
// Thread-safety: no lock is taken and the results point into the document,
// so nothing may write the document while they are used (a reply the caller
// owns and only reads).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kxXMLutils.h"

inline constexpr std::size_t kXMLstoredValuesMax = 32;

// For each of aNames (at most kXMLstoredValuesMax), the stored text of
// aNode's child of that name as XMLgetStr finds it (the first child whose
// name matches ignoring case), still escaped; null where XMLgetStr reads its
// default (no such child, no text, a child holding elements, a null node).
// aStored has room for one per name. Throws std::invalid_argument otherwise.
void XMLstoredValues(IXMLNode aNode, std::span<const std::string_view> aNames,
                     std::span<const char*> aStored);

// For each of aNames (not empty), the stored value of aNode's attribute of
// exactly that name, as the attribute readers find it; null where it has none.
// One pass over the attributes.
void XMLstoredAttrs(IXMLNode aNode, std::span<const std::string_view> aNames,
                    std::span<const char*> aStored);

// The value the readers make of a stored text (an attribute's value or what
// XMLstoredValues found): decoded, and trimmed when aTrim (XMLgetStr and
// XMLgetAttrStr trim, XMLgetAttrInt does not). A view of aStored itself when
// there is nothing to decode, else of aScratch, so it lasts until aScratch
// is used again. A null aStored gives "".
std::string_view XMLstoredValue(const char* aStored, std::string& aScratch, bool aTrim = true);
