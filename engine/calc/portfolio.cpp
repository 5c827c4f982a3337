// The portfolio object: member list, worker copies and the trade order of members and
// combined system.
#include "engine/calc/portfolio.h"

#include <algorithm>

#include "engine/model/utilities.h"

// Keeps the members of a shared-account portfolio and one combined sequence of their trades in
// step. AppendMemberToCombined tags each trade with its member index and copies it into the
// combined sequence; SetTradeRange later uses those tags to give each member its own part of a
// combined range. Shuffling and redrawing act on the members' orders, and RebuildTradeOrder then
// carries the result into the combined order, which is not shuffled itself. The order maps, which
// tie exit points to member positions, are read or cleared here but not filled. Sizing parameters
// are looked up per member according to their source.
Portfolio::Portfolio() { m_combined.m_info.isCombined = 1; }

Portfolio::~Portfolio() = default;

void Portfolio::NormaliseMemberArrays() {
  // The member array is the truth: the per-member records follow it, never the other way round,
  // so that a mismatch (a damaged document) can never discard loaded members.
  const std::size_t n = m_members.size();
  // Written only where it differs: a save's stream, beside the window's thread, calls this again
  // on a portfolio its caller made to follow, while the window reads it.
  if (m_memberCount != static_cast<std::int32_t>(n)) m_memberCount = static_cast<std::int32_t>(n);
  // Resizing to the size already held changes nothing, so these calls need no test of their own.
  // Growing adds defaults at the end and shrinking drops the last records; the rest stay at their
  // index.
  m_memberSizing.resize(n);
  m_memberMethod.resize(n, kSizingNone);
  m_memberParamSource.resize(n, ParameterSource::User);
  m_memberPaths.resize(n);
}

// With keep and an unchanged count the MarketSystem objects stay and are only cleared, and the
// order maps stay too; with another count both are dropped. A negative count is taken as 0.
void Portfolio::SetMarketSystems(int count, int keep, const std::vector<std::string>& paths) {
  count = std::max(count, 0);
  const auto clear = [keep](MarketSystem& system) {
    if (keep)
      system.ClearKeepingSettings();
    else
      system.ClearAll();
  };
  clear(m_combined);
  // Set after the clear, so that the mark holds whatever the clear does to it.
  m_combined.m_info.isCombined = 1;
  for (MarketSystem& member : m_members) clear(member);
  m_optData.Reset(count);
  m_eventsValid = false;

  if (!keep) {
    // Swapping with an empty temporary frees the old members at once, before the new ones are
    // allocated, so both sets are not in memory together; clear() would keep the vector's storage.
    std::vector<MarketSystem>().swap(m_members);
    m_portOrderMember.clear();
    m_portOrderIndex.clear();
    m_ignoreMemberCrossover = 0;
    m_ignoreMemberDependency = 0;
    m_memberCount = count;
    m_members = std::vector<MarketSystem>(static_cast<std::size_t>(count));
    m_memberSizing.assign(static_cast<std::size_t>(count), PortPSData{});
    m_memberMethod.assign(static_cast<std::size_t>(count), kSizingNone);
    m_memberParamSource.assign(static_cast<std::size_t>(count), ParameterSource::User);
    m_memberPaths.assign(static_cast<std::size_t>(count), std::string());
    return;
  }

  // Records follow their path: the first current member with exactly the same path gives its
  // records to every new member with that path.
  std::vector<PortPSData> sizing(static_cast<std::size_t>(count));
  // A member whose path is new starts as undefined rather than none, which lets
  // SetDefaultMemberParams take the method from the member's own file.
  std::vector<std::int32_t> method(static_cast<std::size_t>(count), kSizingUndefined);
  std::vector<std::int32_t> source(static_cast<std::size_t>(count), ParameterSource::User);
  // Bounded by the count as well as the path list, since the two can differ in length before the
  // arrays are normalised.
  const int current = std::min<int>(m_memberCount, static_cast<int>(m_memberPaths.size()));
  for (int u = 0; u < count; ++u) {
    // The conditional yields a temporary string, whose life the reference extends to the end of
    // this turn of the loop. A member beyond the given paths searches with an empty path.
    const std::string& path = u < static_cast<int>(paths.size()) ? paths[u] : std::string();
    for (int v = 0; v < current; ++v) {
      // The search stops at the first match. With old paths A, B, A and new paths A, A, C, the new
      // members 0 and 1 both take the records of old member 0, and member 2 keeps the defaults.
      if (m_memberPaths[v] != path) continue;
      if (v < static_cast<int>(m_memberSizing.size())) sizing[u] = m_memberSizing[v];
      if (v < static_cast<int>(m_memberMethod.size())) method[u] = m_memberMethod[v];
      if (v < static_cast<int>(m_memberParamSource.size())) source[u] = m_memberParamSource[v];
      break;
    }
  }
  // Both the count and the array size are compared, because either one may be out of step with the
  // other.
  if (count != m_memberCount || m_members.size() != static_cast<std::size_t>(count)) {
    std::vector<MarketSystem>().swap(m_members);
    m_portOrderMember.clear();
    m_portOrderIndex.clear();
    m_members = std::vector<MarketSystem>(static_cast<std::size_t>(count));
    m_memberPaths.assign(static_cast<std::size_t>(count), std::string());
  }
  m_memberCount = count;
  // The old records are replaced only now, since the search above still reads them and the old
  // paths.
  m_memberSizing = std::move(sizing);
  m_memberMethod = std::move(method);
  m_memberParamSource = std::move(source);
  m_memberPaths.resize(static_cast<std::size_t>(count));
  for (int u = 0; u < count; ++u)
    m_memberPaths[u] = u < static_cast<int>(paths.size()) ? paths[u] : std::string();
  NormaliseMemberArrays();
}

void Portfolio::CopyFrom(const Portfolio& source) {
  // Copying onto itself would wipe the source in the clears that follow.
  if (this == &source) return;
  m_combined.ClearAll();
  for (MarketSystem& member : m_members) member.ClearAll();
  std::vector<MarketSystem>().swap(m_members);
  m_optData.Reset(0);
  m_memberSizing.clear();
  m_memberMethod.clear();
  m_memberParamSource.clear();
  // The copy starts without order maps, so a resampling on it finds no exit points and redraws
  // nothing until a pass has filled them.
  m_portOrderMember.clear();
  m_portOrderIndex.clear();
  m_eventsValid = false;

  m_ignoreMemberCrossover = source.m_ignoreMemberCrossover;
  m_ignoreMemberDependency = source.m_ignoreMemberDependency;
  m_memberPaths.clear();
  m_memberCount = source.m_memberCount;
  // The combined system stays combined even when there is nothing to copy into it.
  m_combined.m_info.isCombined = 1;
  // A source without members leaves a cleared combined system and an empty optimisation record; a
  // negative count becomes 0.
  if (m_memberCount <= 0) {
    m_memberCount = std::max(m_memberCount, 0);
    return;
  }

  m_combined = source.m_combined;
  // The assignment has overwritten the mark, so it is set once more.
  m_combined.m_info.isCombined = 1;
  m_optData = source.m_optData;
  // The source's count decides the size, not its arrays. Each array is checked for its own length
  // below, so with a count of 3 and only 2 members the third one stays empty with default records.
  const std::size_t n = static_cast<std::size_t>(m_memberCount);
  m_members = std::vector<MarketSystem>(n);
  m_memberSizing.assign(n, PortPSData{});
  m_memberMethod.assign(n, kSizingNone);
  m_memberParamSource.assign(n, ParameterSource::User);
  m_memberPaths.assign(n, std::string());
  for (std::size_t i = 0; i < n; ++i) {
    if (i < source.m_members.size()) m_members[i] = source.m_members[i];
    if (i < source.m_memberMethod.size()) m_memberMethod[i] = source.m_memberMethod[i];
    if (i < source.m_memberParamSource.size()) m_memberParamSource[i] = source.m_memberParamSource[i];
    if (i < source.m_memberPaths.size()) m_memberPaths[i] = source.m_memberPaths[i];
    if (i < source.m_memberSizing.size()) m_memberSizing[i] = source.m_memberSizing[i];
  }
}

void Portfolio::AppendMemberToCombined(int member) {
  if (member < 0 || member >= static_cast<int>(m_members.size())) return;
  MarketSystem& ms = m_members[static_cast<std::size_t>(member)];
  if (ms.m_sequence.m_tradeCount <= 0 || ms.m_sequence.m_trades.empty()) return;
  // The tag is written before the append so that the combined copies carry it; it is the only link
  // by which the range and order methods find a trade's owner.
  for (Trade& t : ms.m_sequence.m_trades.Edit()) t.m_memberIndex = member;
  m_combined.m_sequence.Append(ms.m_sequence);
  m_combined.m_info.isCombined = 1;
  m_combined.Control().busy = 0;
  m_combined.Control().cancel = 0;
  if (m_combined.m_sequence.m_capacity > 0)
    m_combined.SizeWorkArrays(m_combined.m_sequence.m_capacity);
  m_eventsValid = false;
}

// An empty range passes the check: first 1 and last 0 give lo 0 and hi -1, the loop is skipped and
// every member gets the empty range. The check comes before any write, so a refused range leaves
// everything as it was.
bool Portfolio::SetTradeRange(int first, int last) {
  const Sequence& c = m_combined.m_sequence;
  if (last >= first && (first < 1 || last > c.m_tradeCount)) return false;
  const int slots = std::min<int>(c.m_capacity, static_cast<int>(c.m_trades.size()));
  const int lo = std::max(first - 1, 0);
  const int hi = std::min(last - 1, slots - 1);
  const int n = static_cast<int>(m_members.size());
  std::vector<int> firstIn(static_cast<std::size_t>(n), -1), lastIn(static_cast<std::size_t>(n), -1);
  for (int k = lo; k <= hi; ++k) {
    const Trade& t = c.m_trades[static_cast<std::size_t>(k)];
    if (t.m_memberIndex < 0 || t.m_memberIndex >= n) continue;
    const std::size_t m = static_cast<std::size_t>(t.m_memberIndex);
    // The first and last index met become the member's range, which relies on a member's trades
    // standing in ascending order in the combined storage. If the owners are A A B A with member
    // indices 0 1 0 2, the range 2..4 gives A 1..2 and B 0..0.
    if (firstIn[m] < 0) firstIn[m] = t.m_indexInMember;
    lastIn[m] = t.m_indexInMember;
  }
  for (int m = 0; m < n; ++m) {
    MarketSystem& ms = m_members[static_cast<std::size_t>(m)];
    if (firstIn[static_cast<std::size_t>(m)] < 0) {
      ms.m_sequence.SetRange(0, -1);
    } else {
      ms.m_sequence.SetRange(firstIn[static_cast<std::size_t>(m)], lastIn[static_cast<std::size_t>(m)]);
    }
    // The curve has one point more than the range has trades, so an order length of 0 still leaves
    // one point.
    ms.WritableCurve().pointCount = ms.m_sequence.m_orderLength + 1;
  }
  m_combined.m_sequence.SetRange(first - 1, last - 1);
  m_combined.WritableCurve().pointCount = m_combined.m_sequence.m_orderLength + 1;
  m_eventsValid = false;
  // Has to come last, because it reads the new ranges of the members and of the combined sequence
  // together.
  RebuildTradeOrder();
  return true;
}

void Portfolio::RandomizeTrades(int resample, int count) {
  RandomizeTrades(resample, count, platform::threadRandom());
}

void Portfolio::RandomizeTrades(int resample, int count, platform::RandomSource& rng) {
  const int n = static_cast<int>(m_members.size());
  if (resample == 0) {
    // The same draws as a market system's shuffle: 1 to 5 full shuffles, fixed trades back.
    for (MarketSystem& member : m_members) member.m_sequence.Randomize(0, 0, rng);
  } else {
    const int total = m_combined.m_sequence.m_orderLength;
    // The maps come from the last pass and may be shorter than the present range, so only exit
    // points that both maps cover are used.
    const int points = std::min<int>(total, static_cast<int>(std::min(m_portOrderMember.size(),
                                                                      m_portOrderIndex.size())));
    // The predicted part starts at the count-th trade from the end: costs, additions and
    // withdrawals are not counted, and stay where they stand.
    const auto tradeAt = [&](int j) {
      return IsRegularMemberTrade(m_portOrderMember[static_cast<std::size_t>(j)],
                                  m_portOrderIndex[static_cast<std::size_t>(j)]);
    };
    // Walks back until count trades are passed. For six exits T T c T T c (c a cost) and count 2,
    // exit 5 is skipped, exits 4 and 3 are counted, and start ends at 3.
    int start = points;
    int counted = 0;
    while (count > 0 && start > 0 && counted < count)
      if (tradeAt(--start)) ++counted;
    bool earlierTrade = false;
    // A redraw needs something to draw from, so at least one trade must lie before start. In the
    // example above exit 2 is a cost and exit 1 is the trade that settles it. Without one, or with
    // fewer than count trades, the members' orders stay as they are.
    for (int j = start; counted == count && !earlierTrade && j-- > 0;) earlierTrade = tradeAt(j);
    if (count > 0 && counted == count && earlierTrade) {
      // First exit point at or after the start of the predicted part, per member, from the
      // order maps of the last pass.
      std::vector<int> firstPoint(static_cast<std::size_t>(n), -1);
      int found = 0;
      for (int j = start; j < points && found < n; ++j) {
        const int m = m_portOrderMember[static_cast<std::size_t>(j)];
        if (m < 0 || m >= n || firstPoint[static_cast<std::size_t>(m)] >= 0) continue;
        firstPoint[static_cast<std::size_t>(m)] = j;
        ++found;
      }
      for (int m = 0; m < n; ++m) {
        Sequence& s = m_members[static_cast<std::size_t>(m)].m_sequence;
        const int j = firstPoint[static_cast<std::size_t>(m)];
        // The member's trades from its first position in the predicted part to the end of its
        // order are redrawn from its earlier trades; a member without a position there only
        // gets its fixed trades put back.
        const std::vector<std::int32_t> trades = s.TradePositionsInOrder();
        const int from = j < 0 ? s.m_orderLength : m_portOrderIndex[static_cast<std::size_t>(j)];
        // Counts the member's trades at or after from; lower_bound needs the positions in
        // ascending order. Positions 0 1 3 4 with from 3 give 2, and from equal to the order
        // length gives 0.
        const auto predicted = trades.end() - std::lower_bound(trades.begin(), trades.end(), from);
        s.RedrawLastTrades(trades, static_cast<int>(predicted), rng);
        s.RestoreFixedTrades();
        s.m_randomized = 1;
      }
    }
  }
  RebuildTradeOrder();
  m_combined.m_sequence.m_randomized = 1;
}

// The combined order is written directly, without a rebuild: when all members are in natural
// order, the rebuild would give the same natural order.
void Portfolio::RestoreTradeOrder() {
  const auto identity = [](Sequence& s) {
    s.m_order.resize(static_cast<std::size_t>(std::max(s.m_orderLength, 0)));
    for (int p = 0; p < s.m_orderLength; ++p) s.m_order[static_cast<std::size_t>(p)] = s.m_firstTrade + p;
    s.m_randomized = 0;
  };
  for (MarketSystem& member : m_members) identity(member.m_sequence);
  identity(m_combined.m_sequence);
}

namespace {

// Positions of the combined range grouped by member, in storage order: member m's positions
// are slots[start[m] .. start[m + 1] - 1]. Trades of no known member are left out.
void GroupCombinedPositions(const Sequence& c, int memberCount, std::vector<int>& start,
                            std::vector<int>& slots) {
  // A counting sort in two passes. The positions k count from the first trade of the range and are
  // not storage indices. Owners 0 1 0 2 1 with three members give start 0 2 4 5 and slots 0 2 1 4
  // 3.
  const int length = c.m_orderLength;
  start.assign(static_cast<std::size_t>(memberCount) + 1, 0);
  const auto memberAt = [&](int k) {
    // The sum is formed in 64 bits so that a large first trade cannot overflow before the bounds
    // are tested.
    const long long t = static_cast<long long>(c.m_firstTrade) + k;
    if (t < 0 || t >= c.m_capacity || t >= static_cast<long long>(c.m_trades.size())) return -1;
    const int m = c.m_trades[static_cast<std::size_t>(t)].m_memberIndex;
    return m >= 0 && m < memberCount ? m : -1;
  };
  for (int k = 0; k < length; ++k) {
    const int m = memberAt(k);
    // Each count goes one place higher than its member, so that the running sum below turns the
    // counts into start offsets.
    if (m >= 0) ++start[static_cast<std::size_t>(m) + 1];
  }
  for (int m = 0; m < memberCount; ++m)
    start[static_cast<std::size_t>(m) + 1] += start[static_cast<std::size_t>(m)];
  slots.assign(static_cast<std::size_t>(start.back()), 0);
  // A separate set of write cursors, because callers need start unchanged to find each member's
  // stretch.
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int k = 0; k < length; ++k) {
    const int m = memberAt(k);
    if (m >= 0) slots[static_cast<std::size_t>(fill[static_cast<std::size_t>(m)]++)] = k;
  }
}

}  // namespace

// Each member keeps its places in the combined sequence, and only which of its trades stands there
// changes. With owners A B A, both ranges starting at trade 0 and A's order 1 0, A's slots are 0
// and 2, so the combined order becomes 2 1 0.
void Portfolio::RebuildTradeOrder() {
  Sequence& c = m_combined.m_sequence;
  const int length = std::max(c.m_orderLength, 0);
  // Positions no member claims keep their natural trade.
  c.m_order.resize(static_cast<std::size_t>(length));
  const int n = static_cast<int>(m_members.size());
  std::vector<int> start, slots;
  GroupCombinedPositions(c, n, start, slots);
  for (int m = 0; m < n; ++m) {
    const Sequence& s = m_members[static_cast<std::size_t>(m)].m_sequence;
    const int own = start[static_cast<std::size_t>(m) + 1] - start[static_cast<std::size_t>(m)];
    const int* slot = slots.data() + start[static_cast<std::size_t>(m)];
    const int positions = std::min<int>(std::min(s.m_orderLength, own), static_cast<int>(s.m_order.size()));
    for (int p = 0; p < positions; ++p) {
      // The trade's rank within the member's active range, which is also its rank among the
      // member's slots. This holds only while the member and combined ranges cover the same
      // trades, as SetTradeRange arranges.
      const long long q = static_cast<long long>(s.m_order[static_cast<std::size_t>(p)]) - s.m_firstTrade;
      // A member order that names a trade outside its range (a damaged document) leaves the
      // position with its natural trade.
      const int target = q >= 0 && q < own ? slot[q] : slot[p];
      c.m_order[static_cast<std::size_t>(slot[p])] = c.m_firstTrade + target;
    }
    // Places beyond the member's usable order fall back to their natural trade, so no old value
    // stays in them.
    for (int p = positions; p < own; ++p)
      c.m_order[static_cast<std::size_t>(slot[p])] = c.m_firstTrade + slot[p];
  }
  // The resize above keeps earlier values, so places whose trade belongs to no listed member must
  // be written explicitly.
  for (int k = 0; k < length; ++k) {
    const long long t = static_cast<long long>(c.m_firstTrade) + k;
    const bool known = t >= 0 && t < static_cast<long long>(c.m_trades.size()) &&
                       c.m_trades[static_cast<std::size_t>(t)].m_memberIndex >= 0 &&
                       c.m_trades[static_cast<std::size_t>(t)].m_memberIndex < n;
    if (!known) c.m_order[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(t);
  }
}

// Goes from exit point to member position, from there to the member's trade, and on to that
// trade's combined slot. With owners A B A, A's order 1 0, B's order 0 and exits B0 A0 A1, the
// result is 1 2 0. Any step that fails leaves the natural trade of that point.
void Portfolio::GetExitOrderTrades(std::vector<std::int32_t>& trades) const {
  const Sequence& c = m_combined.m_sequence;
  const int length = std::max(c.m_orderLength, 0);
  trades.resize(static_cast<std::size_t>(length));
  const int n = static_cast<int>(m_members.size());
  std::vector<int> start, slots;
  GroupCombinedPositions(c, n, start, slots);
  const int points = std::min<int>(length, static_cast<int>(std::min(m_portOrderMember.size(),
                                                                     m_portOrderIndex.size())));
  for (int j = 0; j < length; ++j) {
    std::int32_t trade = c.m_firstTrade + j;
    if (j < points) {
      const int m = m_portOrderMember[static_cast<std::size_t>(j)];
      const int p = m_portOrderIndex[static_cast<std::size_t>(j)];
      if (m >= 0 && m < n) {
        const Sequence& s = m_members[static_cast<std::size_t>(m)].m_sequence;
        const int own = start[static_cast<std::size_t>(m) + 1] - start[static_cast<std::size_t>(m)];
        if (p >= 0 && p < static_cast<int>(s.m_order.size())) {
          const long long q = static_cast<long long>(s.m_order[static_cast<std::size_t>(p)]) - s.m_firstTrade;
          if (q >= 0 && q < own)
            trade = c.m_firstTrade + slots[static_cast<std::size_t>(start[static_cast<std::size_t>(m)] + q)];
        }
      }
    }
    trades[static_cast<std::size_t>(j)] = trade;
  }
}

int Portfolio::MemberLength(int member) const {
  if (member < 0 || member >= static_cast<int>(m_members.size())) return 0;
  const Sequence& s = m_members[static_cast<std::size_t>(member)].m_sequence;
  // Limited by the stored order as well, so every position below the result can be read from
  // m_order.
  return std::min<int>(std::max(s.m_orderLength, 0), static_cast<int>(s.m_order.size()));
}

int Portfolio::MemberTradeIndex(int member, int position) const {
  const int length = MemberLength(member);
  if (length <= 0) return 0;
  const Sequence& s = m_members[static_cast<std::size_t>(member)].m_sequence;
  // A position before the start gives the first trade and one past the end the last. The 0 for an
  // empty order looks like a real index, so callers that must tell them apart check the length
  // first.
  return s.m_order[static_cast<std::size_t>(std::clamp(position, 0, length - 1))];
}

const Trade* Portfolio::MemberTrade(int member, int position) const {
  // Tested before the lookup, which would otherwise clamp a position outside the order to a
  // neighbouring trade.
  if (position < 0 || position >= MemberLength(member)) return nullptr;
  const Sequence& s = m_members[static_cast<std::size_t>(member)].m_sequence;
  const int t = MemberTradeIndex(member, position);
  if (t < 0 || t >= s.m_capacity || t >= static_cast<int>(s.m_trades.size())) return nullptr;
  // Points into the member's own trade list, so it must not be held across a change to that list.
  return &s.m_trades[static_cast<std::size_t>(t)];
}

bool Portfolio::IsRegularMemberTrade(int member, int position) const {
  const Trade* t = MemberTrade(member, position);
  // A position without a trade counts as regular, so in RandomizeTrades such an exit point is
  // counted towards the predicted part.
  return t == nullptr || t->m_tradeType == kTradeRegular;
}

void Portfolio::GetMemberParams(int member, int position, double& p1, double& p2, double& p3,
                                int& notSized) {
  // Cleared first, so that every early return hands back zeros and not the caller's old values.
  p1 = p2 = p3 = 0;
  notSized = 0;
  if (member < 0 || member >= static_cast<int>(m_members.size())) return;
  const std::size_t m = static_cast<std::size_t>(member);
  const int k = m < m_memberMethod.size() ? m_memberMethod[m] : kSizingNone;
  const int source = m < m_memberParamSource.size() ? m_memberParamSource[m] : ParameterSource::User;
  const bool known = k >= 0 && k < kSizingMethodCount;
  const PortPSData* data = m < m_memberSizing.size() ? &m_memberSizing[m] : nullptr;

  if (source == ParameterSource::MemberFile) {
    // The member answers as its own pass would: the position clamps into its order (trade 0
    // when it has none), so a member without trades gets its own values.
    MarketSystem& ms = m_members[m];
    const std::int32_t own = ms.m_analysis.m_sizingMethod;
    // The portfolio's method for this member stands in for the member's own during the call and is
    // put back afterwards. As the member is changed meanwhile, two threads must not ask this of
    // the same portfolio at once.
    ms.m_analysis.m_sizingMethod = k;
    ms.GetSizingParams(position, k, p1, p2, p3, notSized);
    ms.m_analysis.m_sizingMethod = own;
    return;
  }
  // The method indexes fixed-size arrays below, so one outside 0 to kSizingMethodCount - 1 gives
  // zeros.
  if (!known || data == nullptr) return;
  const std::size_t i = static_cast<std::size_t>(k);
  if (source == ParameterSource::PortfolioOptimization) {
    // Without a valid optimum for this method the values stay 0; the user values are not used in
    // their place.
    if (data->m_optValid[i] == 1) {
      p1 = data->m_optParam1[i];
      p2 = data->m_optParam2[i];
      p3 = data->m_optParam3[i];
    }
    return;
  }
  p1 = data->m_userParam1[i];
  p2 = data->m_userParam2[i];
  p3 = data->m_userParam3[i];
}

bool Portfolio::MemberCrossoverActive() const {
  // The switch silences the members' rules only; PortfolioCrossoverActive does not look at it.
  if (m_ignoreMemberCrossover) return false;
  for (const MarketSystem& ms : m_members) {
    const Analysis& a = ms.m_analysis;
    // One rule on one member is enough to make the whole pass take crossover into account.
    if (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn) return true;
  }
  return false;
}

bool Portfolio::PortfolioCrossoverActive() const {
  // Reads the combined system's own settings, so the answer does not depend on those of the
  // members.
  const Analysis& a = m_combined.m_analysis;
  return a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn;
}
