#include "framework/commandtarget.h"

void CommandTarget::addCommandRange(int first, int last, Handler run, Update update) {
  m_entries.push_back({first, last, std::move(run), std::move(update)});
}

void CommandTarget::addCommand(int id, std::function<void()> run, Update update) {
  addCommandRange(id, id, [run = std::move(run)](int) { run(); }, std::move(update));
}

void CommandTarget::addUpdate(int id, Update update) { m_entries.push_back({id, id, {}, std::move(update)}); }

const CommandTarget::Entry* CommandTarget::find(int id, bool needHandler) const {
  // Later registrations win, so a subclass can take over an id its base registered.
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
    if (id < it->first || id > it->last) continue;
    if (needHandler && !it->run) continue;
    return &*it;
  }
  return nullptr;
}

bool CommandTarget::queryCommand(int id, CommandState& state) const {
  const Entry* e = find(id, false);
  if (!e) return false;
  state = CommandState{};
  if (e->update) {
    e->update(id, state);
  } else if (!find(id, true)) {
    state.enabled = false;
  }
  return true;
}

bool CommandTarget::runCommand(int id) {
  const Entry* e = find(id, true);
  if (!e) return false;
  Handler run = e->run;  // the handler may register commands or destroy this target
  run(id);
  return true;
}

CommandState QueryCommand(const CommandChain& chain, int id) {
  for (CommandTarget* t : chain) {
    CommandState state;
    if (t && t->queryCommand(id, state)) return state;
  }
  CommandState none;
  none.enabled = false;
  return none;
}

bool RunCommand(const CommandChain& chain, int id) {
  bool stateKnown = false;
  for (CommandTarget* t : chain) {
    if (!t) continue;
    if (!stateKnown) {
      CommandState state;
      if (!t->queryCommand(id, state)) continue;
      if (!state.enabled) return false;
      stateKnown = true;
    }
    // The state may come from a target that only updates the id; the handler sits further on.
    if (t->runCommand(id)) return true;
  }
  return false;
}
