#pragma once
// Command handling without widgets: each object that handles commands registers, per command
// id, the function that runs it and the function that tells whether it is enabled, checked or
// a chosen radio item. A command travels along a chain of targets (view, document, child
// frame, main frame, application); the first target that has the id handles it. A command that
// no target handles is disabled, and a disabled command never runs: its state is asked again
// just before it would run.
#include <functional>
#include <map>
#include <vector>

struct CommandState {
  bool enabled = true;
  bool checked = false;
  bool radio = false;  // the check mark shows as a chosen radio item
};

class CommandTarget {
 public:
  using Handler = std::function<void(int id)>;
  using Update = std::function<void(int id, CommandState& state)>;

  virtual ~CommandTarget() = default;

  // One handler (and optionally one update function; none means always enabled) for the ids
  // first..last.
  void addCommandRange(int first, int last, Handler run, Update update = {});
  void addCommand(int id, std::function<void()> run, Update update = {});
  // The update function alone, for an id whose handler sits further along the chain.
  void addUpdate(int id, Update update);

  // Whether this target handles `id`; when it does, fills `state`.
  bool queryCommand(int id, CommandState& state) const;
  // Runs `id` when this target has a handler for it; false when it has none.
  bool runCommand(int id);

 private:
  struct Entry {
    int first;
    int last;
    Handler run;
    Update update;
  };
  const Entry* find(int id, bool needHandler) const;
  std::vector<Entry> m_entries;
};

// The chain a command travels along, first target first; null entries are skipped.
using CommandChain = std::vector<CommandTarget*>;

// The state of `id` along the chain: that of the first target handling it; disabled when none does.
CommandState QueryCommand(const CommandChain& chain, int id);
// Runs `id` when it is enabled along the chain; false (nothing run) otherwise.
bool RunCommand(const CommandChain& chain, int id);
