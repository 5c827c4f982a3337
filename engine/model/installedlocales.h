#pragma once
// The locales the locale choices of the dialogs offer: g_installedLocales holds their ids in the
// order of the drop-down lines, so a line's position is its id's position.
#include <string>
#include <string_view>
#include <vector>

#include "platform/localetable.h"

extern std::vector<LCID> g_installedLocales;

// The enumeration callback: appends the id given as hexadecimal text ("00000409"); text that is
// not a hexadecimal id is passed over. Returns true so the enumeration goes on.
bool EnumLocalesProc(std::string_view localeText);

// Empties g_installedLocales and enumerates the installed locales into it.
void EnumerateInstalledLocales();

// Fills `texts` with one line per id of g_installedLocales ("English (United States), $"; "Unknown"
// for a name and "?" for a symbol that cannot be read), sorted by UTF-16 code value with equal
// lines in enumeration order, and reorders g_installedLocales to match.
void BuildLocaleList(std::vector<std::string>& texts);
