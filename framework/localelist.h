#pragma once
// The locale drop-downs of the dialogs: the installed locales are enumerated again and listed in
// the order BuildLocaleList sorts them, so that line i stands for g_installedLocales[i].
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;

// Rebuilds g_installedLocales and returns the lines of the list in its order.
std::vector<std::string> RebuildLocaleList();
// Line of the locale, or 0 (the first line) when it is not in the list.
int LocaleListIndex(std::uint32_t lcid);
// The locale of a line; 0 when the line does not exist.
std::uint32_t LocaleAtListIndex(int index);

// Fills the combo box with the rebuilt list and selects the locale (the first line when absent).
void FillLocaleCombo(QComboBox* combo, std::uint32_t lcid);
