/*
 * Panes count a document as busy while its system's busy value is nonzero.
 */
#include "app/panedocument.h"

#include "engine/calc/marketsystem.h"

bool PaneDocument::Busy() const { return PaneSystem().Control().busy.load() != 0; }
