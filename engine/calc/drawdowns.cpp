// Closed-trade drawdowns: the depth of every equity point below its last peak, the worst
// drawdowns in money and in percent, and the drawdown episodes (from the first point below a
// peak to the first point that reaches it again, or the end of the range).
#include <cmath>

#include "engine/calc/perfstatswork.h"

namespace statspass {

using platform::OleDate;
using platform::OleSpan;

// A count of zero or less returns the sum undivided, and the status is carried over so that an
// invalid sum stays invalid.
OleSpan DivideSpan(const OleSpan& sum, int count) {
  if (count <= 0) return sum;
  return OleSpan(sum.days() / count, sum.status());
}

// Assigning a fresh tracker drops the sums, flags and any open episode of an earlier run, so the
// two settings must come after it.
void DrawdownTracker::Begin(double startEquity, bool withDates) {
  *this = DrawdownTracker();
  m_peak = startEquity;
  m_withDates = withDates;
}

void DrawdownTracker::Open(const OleDate& entryDate) {
  m_open = true;
  if (m_withDates) m_start = entryDate;
}

// The open episode is marked as holder of the worst; its trade count and length are unknown until
// CloseEpisode fills them in. Position 0 is reported as trade 1.
void DrawdownTracker::NewWorst(PerfStats& s, int position, double d, double pct,
                               const OleDate& exitDate) {
  m_worst = d;
  s.m_maxDrawdown = d;
  s.m_maxDrawdownPctOfPeak = pct;
  s.m_maxDrawdownTrade = position + 1;
  m_holdsWorst = true;
  if (m_withDates) s.m_maxDrawdownDate = exitDate;
}

void DrawdownTracker::NewWorstPct(PerfStats& s, int position, double d, double pct,
                                  const OleDate& exitDate) {
  m_worstPct = pct;
  s.m_maxDrawdownPct = pct;
  s.m_maxDrawdownPctValue = d;
  s.m_maxDrawdownPctTrade = position + 1;
  m_holdsWorstPct = true;
  if (m_withDates) s.m_maxDrawdownPctDate = exitDate;
}

// An episode still open at the end of the range is closed here, so this must run before
// FinalAverages for it to count.
void DrawdownTracker::Finish(PerfStats& s, const OleDate& end) {
  if (m_open) CloseEpisode(s, end);
}

void DrawdownTracker::CloseEpisode(PerfStats& s, const OleDate& end) {
  OleSpan length;
  if (m_withDates) {
    length = end - m_start;
    // Holds the running sum of lengths until FinalAverages divides it.
    AddSpan(s.m_averageDrawdownLength, length);
    // Of equally long episodes the first one closed stays, since only a strictly greater length
    // replaces it.
    if (length.isValid() && s.m_longestDrawdownLength.isValid() &&
        length.days() > s.m_longestDrawdownLength.days()) {
      s.m_longestDrawdownLength = length;
      s.m_longestDrawdownStart = m_start;
      s.m_longestDrawdownEnd = end;
      s.m_longestDrawdownPct = m_deepestPct;
    }
  }
  ++s.m_drawdownCount;
  m_sumDeepest += m_deepest;
  m_sumDeepestPct += m_deepestPct;
  m_sumCount += m_count;
  if (m_holdsWorst) {
    s.m_maxDrawdownTrades = m_count;
    if (m_withDates) s.m_maxDrawdownLength = length;
  }
  if (m_holdsWorstPct) {
    s.m_maxDrawdownPctTrades = m_count;
    if (m_withDates) s.m_maxDrawdownPctLength = length;
  }
  // Only per-episode state is cleared; the worst values and the sums carry on into the next
  // episode.
  m_holdsWorst = false;
  m_holdsWorstPct = false;
  m_deepest = 0;
  m_deepestPct = 0;
  m_count = 0;
  m_open = false;
}

// Call once: a second call would divide the length, which is summed in place, again.
void DrawdownTracker::FinalAverages(PerfStats& s) const {
  const int count = s.m_drawdownCount;
  if (count <= 0) return;
  s.m_averageDrawdown = m_sumDeepest / count;
  s.m_averageDrawdownPct = m_sumDeepestPct / count;
  // The fraction is dropped: 7 trades over 2 episodes give 3.
  s.m_averageDrawdownTrades = static_cast<std::int32_t>(m_sumCount / count);
  if (m_withDates) s.m_averageDrawdownLength = DivideSpan(s.m_averageDrawdownLength, count);
}

}  // namespace statspass
