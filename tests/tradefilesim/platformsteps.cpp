// The platform's steps, on disk through its process and in what the run knows of its lines.
#include "tradefilesim/simulation.h"

#include <cstdlib>

#include <fcntl.h>

namespace tradefilesim {

void Simulation::platformStep(const Step& s, bool onDisk) {
  // The platform finishes its line before it writes anything else.
  if (!land(onDisk)) return defer(s);
  // A platform that writes from its own offset appends through that handle alone: a line
  // another handle of its own appends would be written over by the next.
  Kind kind = s.kind;
  if (m_held == HeldOwn && kind != Kind::LetGo && kind != Kind::Hold && kind != Kind::HoldOwn)
    kind = Kind::HeldAppend;
  // A rename over the file would leave its own handle, or its second name, on the old file.
  if (kind == Kind::RenameOver && (m_held != None || m_world == World::SecondName)) kind = Kind::Rewrite;
  if (kind != Kind::Hold && kind != Kind::HoldOwn && kind != Kind::LetGo) m_standingStill = false;
  const auto ask = [&](PlatformProcess::Op op, int slot, int flags, long at, const std::string& bytes) {
    if (!onDisk) return PlatformProcess::Done;
    const PlatformProcess::Answer a = m_platform.ask(op, slot, flags, at, m_platformName, bytes);
    if (a == PlatformProcess::Failed) violation("platform: the platform could not do " + stepText(s));
    return a;
  };
  switch (kind) {
    case Kind::Hold:
    case Kind::HoldOwn:
      if (m_held != None) return;
      if (ask(PlatformProcess::Open, 0, kind == Kind::Hold ? O_WRONLY | O_APPEND : O_WRONLY, 0, {}) ==
          PlatformProcess::Blocked)
        return defer(s);
      m_held = kind == Kind::Hold ? HeldAppend : HeldOwn;
      return;
    case Kind::LetGo: release(onDisk); return;
    case Kind::HeldAppend:
      if (m_held == None) break;
      ask(PlatformProcess::Write, 0, 0, 0, lineOf(m_letter, m_nextId));
      m_ids.push_back(m_nextId++);
      return;
    default: break;
  }
  switch (kind) {
    case Kind::HeldAppend:
    case Kind::FreshAppend:
      if (ask(PlatformProcess::AppendFresh, 0, 0, 0, lineOf(m_letter, m_nextId)) == PlatformProcess::Blocked)
        return defer(s);
      m_ids.push_back(m_nextId++);
      return;
    case Kind::SplitAppend: {
      const std::string line = lineOf(m_letter, m_nextId);
      // Cut inside the value: "T12,1" alone reads as a trade of 1.
      const std::size_t cut = line.find(',') + 2;
      if (ask(PlatformProcess::Open, 1, O_WRONLY | O_APPEND, 0, {}) == PlatformProcess::Blocked) return defer(s);
      ask(PlatformProcess::Write, 1, 0, 0, line.substr(0, cut));
      m_pending = Pending{PendingKind::Split, s.n, line.substr(cut), 0, m_nextId, 0, s.seam, s.index};
      m_ids.push_back(m_nextId++);
      m_unfinished.insert(m_ids.back());
      return;
    }
    case Kind::SplitFresh: {
      const std::string line = lineOf(m_letter, m_nextId);
      const std::size_t cut = line.find(',') + 2;
      if (ask(PlatformProcess::AppendFresh, 0, 0, 0, line.substr(0, cut)) == PlatformProcess::Blocked)
        return defer(s);
      m_pending = Pending{PendingKind::SplitFresh, s.n % 10, line.substr(cut), 0, m_nextId, s.n / 10, s.seam, s.index};
      m_firstParts[m_nextId] = std::atof(line.substr(line.find(',') + 1, 1).c_str());
      m_ids.push_back(m_nextId++);
      m_unfinished.insert(m_ids.back());
      // Closed, and left alone long enough that a read takes the first part for a whole line.
      m_standingStill = true;
      return;
    }
    case Kind::RenameOver:
    case Kind::Rewrite:
      if (ask(kind == Kind::RenameOver ? PlatformProcess::RenameOver : PlatformProcess::Rewrite, 0, 0, 0,
              content(m_letter)) == PlatformProcess::Blocked)
        return defer(s);
      // A file the platform made anew is its user's (a killed save's process may have seen it do so).
      if (kind == Kind::RenameOver) {
        struct stat st {};
        if (::stat(m_file.c_str(), &st) == 0) m_owner = st.st_uid;
      }
      return;
    case Kind::PWriteStall: {
      // Only over a file that is its own whole, as a platform that rewrites its file in place
      // takes it to be.
      const std::string old = content(m_letter);
      if (onDisk && readFile(m_platformName) != old) return;
      const char letter = m_letter == 'T' ? 'U' : 'T';
      const std::string fresh = content(letter);
      const std::size_t half = fresh.size() / 2;
      if (ask(PlatformProcess::Open, 2, O_WRONLY, 0, {}) == PlatformProcess::Blocked) return defer(s);
      ask(PlatformProcess::PWrite, 2, 0, 0, fresh.substr(0, half));
      if (onDisk) {
        struct stat st {};
        if (::stat(m_platformName.c_str(), &st) == 0) {
          m_stallBeganNs = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
          m_stallFile = {st.st_dev, st.st_ino};
        }
      }
      m_letter = letter;
      m_pending = Pending{PendingKind::PWrite, s.n, fresh.substr(half), static_cast<long>(half), 0, 0, s.seam, s.index};
      m_mixed = fresh.substr(0, half) + old.substr(half);
      return;
    }
    default: return;
  }
}

void Simulation::release(bool onDisk) {
  if (m_held == None) return;
  if (onDisk) m_platform.ask(PlatformProcess::Close, 0, 0, 0, {}, {});
  m_held = None;
}

void Simulation::defer(const Step& s) {
  m_deferred.push_back(s);
  m_out.log += " [waits]";
}

bool Simulation::land(bool onDisk) {
  if (!m_pending) return true;
  const Pending p = *m_pending;
  if (onDisk && p.kind == PendingKind::SplitFresh) {
    if (m_platform.ask(PlatformProcess::AppendFresh, 0, 0, 0, m_platformName, p.rest) == PlatformProcess::Blocked) {
      m_pending->arrived = true;
      m_out.log += " [rest waits]";
      return false;
    }
  } else if (onDisk) {
    const int slot = p.kind == PendingKind::Split ? 1 : 2;
    m_platform.ask(p.kind == PendingKind::Split ? PlatformProcess::Write : PlatformProcess::PWrite, slot, 0, p.at,
                   {}, p.rest);
    m_platform.ask(PlatformProcess::Close, slot, 0, 0, {}, {});
  }
  m_pending.reset();
  if (p.kind != PendingKind::PWrite) m_unfinished.erase(p.id);
  if (p.kind == PendingKind::SplitFresh) {
    m_completed.insert(p.id);
    m_standingStill = false;
  }
  m_out.log += " [landed]";
  return true;
}

}  // namespace tradefilesim
