/*
 * Scans the method table, because list positions differ from the codes ordering it.
 */
#include "engine/model/sizingmethods.h"

const SizingMethod& SizingMethodAtListPosition(int position) {
  for (const SizingMethod& m : sizing_rows::kMethods)
    if (m.listPosition == position) return m;
  return sizing_rows::kNoListEntry;
}
