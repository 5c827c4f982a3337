#include "app/panedocument.h"

#include "engine/calc/marketsystem.h"

bool PaneDocument::Busy() const { return PaneSystem().m_busy.load() != 0; }
