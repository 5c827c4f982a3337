/*
 * Turns locale ids into drop-down lines and back through the shared g_installedLocales, so a line
 * number holds only until the next rebuild.
 */
#include "framework/localelist.h"

#include <QComboBox>

#include <algorithm>

#include "engine/model/installedlocales.h"

std::vector<std::string> RebuildLocaleList() {
  EnumerateInstalledLocales();
  std::vector<std::string> texts;
  BuildLocaleList(texts);
  return texts;
}

int LocaleListIndex(std::uint32_t lcid) {
  const auto it = std::find(g_installedLocales.begin(), g_installedLocales.end(), lcid);
  return it == g_installedLocales.end() ? 0 : static_cast<int>(it - g_installedLocales.begin());
}

std::uint32_t LocaleAtListIndex(int index) {
  // A combo box with nothing selected gives -1, which comes back as 0 here.
  if (index < 0 || static_cast<std::size_t>(index) >= g_installedLocales.size()) return 0;
  return g_installedLocales[static_cast<std::size_t>(index)];
}

void FillLocaleCombo(QComboBox* combo, std::uint32_t lcid) {
  combo->clear();
  for (const std::string& line : RebuildLocaleList()) combo->addItem(QString::fromStdString(line));
  // Looked up only after the rebuild, so that the index fits the lines just added.
  if (combo->count() > 0) combo->setCurrentIndex(LocaleListIndex(lcid));
}
