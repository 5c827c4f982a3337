#pragma once
// When the "Performance Summary" pane may open or close the results window and copy, for the
// active document: a document that is not busy and has a trade in its selected range may open
// its results window; an open window may always be closed.
namespace summarypane {

struct ActiveDocument {
  bool exists = false;       // a document window is active
  bool busy = false;         // its (combined) market system is optimising
  bool hasTrades = false;    // its selected range holds at least one trade
  bool resultsOpen = false;  // the results window of its kind is open
};

struct MenuState {
  bool viewResultsEnabled = true;
  bool viewResultsChecked = false;
  bool copyEnabled = true;
  bool operator==(const MenuState&) const = default;
};

// The pane's right-click menu; without a document both items stay as the menu has them.
inline MenuState ContextMenuState(const ActiveDocument& d) {
  if (!d.exists) return {};
  const bool ready = !d.busy && d.hasTrades;
  return {ready || d.resultsOpen, d.resultsOpen, ready};
}

// A double click (in the pane or on its caption) toggles the results window.
inline bool MayToggleResults(const ActiveDocument& d) {
  return d.exists && ((!d.busy && d.hasTrades) || d.resultsOpen);
}

}  // namespace summarypane
