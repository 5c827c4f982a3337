// The portfolio's part of a portfolio document and the loading of its members from their own
// market-system documents. A portfolio document holds no member settings or trades: each member
// is read from its document (and that document's trade file) whenever the portfolio is built
// or opened, exactly as the document itself opens.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/model/movedfile.h"
#include "engine/model/sizingmethods.h"
#include "engine/tradefile/tradefile.h"
#include "platform/uiservices.h"
#include "platform/filesnapshot.h"

using platform::Archive;
using platform::ArchiveError;

namespace {

// The first form with the third parameters and the methods 15 and 16 in the member blocks.
constexpr int kFirstFullSizingBlock = 31101;
constexpr int kOldestPortfolioForm = 30000;

// Bytes of one member sizing block before its order entries.
constexpr std::int64_t kFullSizingBytes = kSizingMethodCount * (6 * 8 + 4);
constexpr int kLegacySizingMethods = 15;
constexpr std::int64_t kLegacySizingBytes = kLegacySizingMethods * (4 * 8 + 4);
constexpr std::int64_t kMemberTailBytes = 7 * 4;  // method, source, five order numbers

// A member document larger than this is not one this program wrote (documents hold no trades);
// it is refused before it is loaded into memory.
constexpr std::uintmax_t kMaxMemberDocumentBytes = 512u * 1024u * 1024u;

// Monte Carlo curves hold one value per point of the combined order; any others (a damaged
// document, members that now give other trades) would be read past their end.
void DropUnfitCurves(MarketSystem& combined) {
  const std::size_t points = static_cast<std::size_t>(std::max(combined.m_sequence.m_orderLength, 0)) + 1;
  const bool fit = combined.Curve().mcHighEquity.size() == points && combined.Curve().mcLowEquity.size() == points &&
                   combined.Curve().mcMedianEquity.size() == points;
  if (!fit) ClearMonteCarloCurves(combined);
}

// Checks one member's stored order against the stored trade count, so that putting it back can
// never name a trade outside the member's trades or allocate without bound.
void CheckStoredOrder(const Portfolio::MemberOrder& o) {
  if (o.tradeCount < 0 || o.tradeCount > Sequence::kMaxTradeCount || o.orderLength < 0 ||
      o.orderLength > o.tradeCount)
    throw ArchiveError("member order does not fit the member's trades");
  if (o.orderLength == 0) {
    // An empty range: its ends still become the member's range until the portfolio range is
    // set again, so they must stay near the trades.
    if (o.firstTrade < 0 || o.firstTrade > o.tradeCount || o.lastTrade < -1 ||
        o.lastTrade >= std::max(o.tradeCount, 1))
      throw ArchiveError("member range outside the member's trades");
    return;
  }
  if (o.firstTrade < 0 || o.lastTrade < o.firstTrade || o.lastTrade >= o.tradeCount)
    throw ArchiveError("member range outside the member's trades");
  for (std::int32_t v : o.order)
    if (v < o.firstTrade || v > o.lastTrade) throw ArchiveError("member order entry outside its range");
}

}  // namespace

// ---- stream ------------------------------------------------------------------------------------

void Portfolio::WriteMemberBlocks(Archive& ar) const {
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    const PortPSData& d = m_memberSizing[i];
    for (int j = 0; j < kSizingMethodCount; ++j) {
      const auto k = static_cast<std::size_t>(j);
      ar.writeDouble(d.m_userParam1[k]);
      ar.writeDouble(d.m_userParam2[k]);
      ar.writeDouble(d.m_userParam3[k]);
      ar.writeDouble(d.m_optParam1[k]);
      ar.writeDouble(d.m_optParam2[k]);
      ar.writeDouble(d.m_optParam3[k]);
      ar.writeInt32(d.m_optValid[k]);
    }
    ar.writeInt32(m_memberMethod[i]);
    ar.writeInt32(m_memberParamSource[i]);
    const Sequence& s = m_members[i].m_sequence;
    const std::int32_t length = std::max(s.m_orderLength, 0);
    ar.writeInt32(s.m_tradeCount);
    ar.writeInt32(length);
    ar.writeInt32(s.m_firstTrade);
    ar.writeInt32(s.m_lastTrade);
    ar.writeInt32(s.m_randomized);
    for (std::int32_t p = 0; p < length; ++p)
      ar.writeInt32(static_cast<std::size_t>(p) < s.m_order.size() ? s.m_order[static_cast<std::size_t>(p)] : 0);
  }
}

void Portfolio::ReadMemberBlocks(Archive& ar, std::vector<MemberOrder>& saved) {
  const bool full = ar.version() >= kFirstFullSizingBlock;
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    PortPSData d;
    if (full) {
      for (int j = 0; j < kSizingMethodCount; ++j) {
        const auto k = static_cast<std::size_t>(j);
        d.m_userParam1[k] = ar.readDouble();
        d.m_userParam2[k] = ar.readDouble();
        d.m_userParam3[k] = ar.readDouble();
        d.m_optParam1[k] = ar.readDouble();
        d.m_optParam2[k] = ar.readDouble();
        d.m_optParam3[k] = ar.readDouble();
        d.m_optValid[k] = ar.readInt32();
      }
    } else {
      // Before the third parameters existed, fixed ratio always decreased by the whole delta.
      d.m_userParam3[kSizingFixedRatio] = 1.0;
      for (int j = 0; j < kLegacySizingMethods; ++j) {
        const auto k = static_cast<std::size_t>(j);
        d.m_userParam1[k] = ar.readDouble();
        d.m_userParam2[k] = ar.readDouble();
        d.m_optParam1[k] = ar.readDouble();
        d.m_optParam2[k] = ar.readDouble();
        d.m_optValid[k] = ar.readInt32();
      }
    }
    m_memberSizing[i] = d;
    m_memberMethod[i] = ar.readInt32();
    m_memberParamSource[i] = ar.readInt32();
    MemberOrder& o = saved[i];
    o.tradeCount = ar.readInt32();
    o.orderLength = ar.readInt32();
    o.firstTrade = ar.readInt32();
    o.lastTrade = ar.readInt32();
    o.randomized = ar.readInt32();
    if (o.orderLength < 0) throw ArchiveError("negative member order length");
    ar.requireAvailable(o.orderLength, 4);
    o.order.resize(static_cast<std::size_t>(o.orderLength));
    for (std::int32_t& v : o.order) v = ar.readInt32();
    CheckStoredOrder(o);
  }
}

void Portfolio::Serialize(Archive& ar) {
  platform::ArchiveVersionScope keepVersion(ar);
  if (ar.isStoring()) {
    NormaliseMemberArrays();
    ar.writeInt32(m_memberCount);
    m_combined.Serialize(ar);
    m_optData.Serialize(ar);
    ar.writeStringArray(m_memberPaths);
    WriteMemberBlocks(ar);
    ar.writeInt32(m_ignoreMemberCrossover);
    ar.writeInt32(m_ignoreMemberDependency);
    return;
  }

  // Portfolio documents begin at this form; the document refuses older ones before this.
  if (ar.version() < kOldestPortfolioForm) return;

  // Whatever the portfolio held before is replaced: the combined trades are rebuilt from the
  // members read below.
  SetMarketSystems(0, 0, {});
  m_correlations.clear();
  m_pathsRelocated = 0;

  const std::int32_t n = ar.readInt32();
  if (n < 0) throw ArchiveError("negative portfolio member count");
  m_combined.Serialize(ar);
  m_combined.m_info.isCombined = 1;
  m_optData.Serialize(ar);

  std::vector<std::string> paths = ar.readStringArray();
  // Every member has one path, its block and its order entries follow: a count that the bytes
  // left cannot hold is damage, not a reason to allocate.
  if (paths.size() != static_cast<std::size_t>(n)) throw ArchiveError("member path count differs from the member count");
  const std::int64_t blockBytes =
      (ar.version() >= kFirstFullSizingBlock ? kFullSizingBytes : kLegacySizingBytes) + kMemberTailBytes;
  ar.requireAvailable(n, static_cast<std::size_t>(blockBytes));
  m_memberPaths = std::move(paths);
  CheckMemberPaths(ar.filePath());

  if (n == 0) {
    m_ignoreMemberCrossover = ar.readInt32();
    m_ignoreMemberDependency = ar.readInt32();
    DropUnfitCurves(m_combined);
    return;
  }

  const std::size_t count = static_cast<std::size_t>(n);
  m_members = std::vector<MarketSystem>(count);
  m_memberSizing.assign(count, PortPSData{});
  m_memberMethod.assign(count, kSizingNone);
  m_memberParamSource.assign(count, ParameterSource::User);
  m_memberCount = n;
  std::vector<MemberOrder> saved(static_cast<std::size_t>(n));
  ReadMemberBlocks(ar, saved);
  m_ignoreMemberCrossover = ar.readInt32();
  m_ignoreMemberDependency = ar.readInt32();

  std::string failed;
  const int read = m_readStoppable ? OpenMembers(saved, failed, StoredPathFileName(ar.filePath()))
                                   : ReloadMarketSystems(saved, failed);
  if (read == 0) platform::ui().showMessage("Market system file " + failed + " could not be opened.");
}

void Portfolio::CheckMemberPaths(const std::string& documentPath) {
  const std::string folder = DocumentFolder(documentPath);
  m_pathsRelocated = 0;
  for (std::string& stored : m_memberPaths) {
    if (!UsablePath(stored)) continue;
    std::string path = stored;
    FindMovedFile(path, folder);
    if (path != stored) m_pathsRelocated = 1;
    stored = path;
  }
}

// ---- members -----------------------------------------------------------------------------------

// The opening of a portfolio document the user may stop: one progress window over every member,
// its bar going over the members in turn and never back.
struct Portfolio::MembersOpening {
  MembersOpening(const std::string& documentName, int members)
      : progress("Reading the market systems of " + documentName + "..."), count(std::max(members, 1)) {}

  // The share `done` of member i read; false once the user cancelled.
  bool step(int member, double done) {
    reported = std::max(reported, std::min((member + std::clamp(done, 0.0, 1.0)) / count, 1.0));
    return progress.step(reported);
  }
  ReadProgress forMember(int member) {
    return [this, member](double done) { return step(member, done); };
  }

  platform::ProgressScope progress;
  double count;
  double reported = 0;
  // The members whose trade files were read, to be looked beside once the opening stands.
  std::vector<std::size_t> looksBesideDue;
};

Portfolio::MemberLoad Portfolio::LoadMemberFile(int member, bool keepUnread, MembersOpening* opening) {
  const std::size_t i = static_cast<std::size_t>(member);
  const std::string& path = m_memberPaths[i];
  if (m_memberDocumentsRead.size() < m_members.size()) m_memberDocumentsRead.resize(m_members.size());
  m_memberDocumentsRead[i] = platform::FileFingerprint{};
  // A member path is only ever read, and only when it names a regular file: never a folder, a
  // device or a pipe that would block the read.
  // One look at the file gives its length and its bytes.
  if (!UsablePath(path)) return MemberLoad::NotOpened;
  platform::FileSnapshot snapshot;
  const platform::SnapshotResult taken = platform::takeFileSnapshot(path, kMaxMemberDocumentBytes, snapshot);
  if (taken == platform::SnapshotResult::NotOpened) return MemberLoad::NotOpened;
  m_memberDocumentsRead[i] = snapshot.seen;

  // A fresh document for every member: nothing of the previous member (its chart title
  // included) can pass to this one when its document stops early.
  MarketSystem system;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  DocumentReadStatus status = DocumentReadStatus::ContentsDamaged;
  // Among several members the message names the one that failed.
  if (taken == platform::SnapshotResult::TooLarge) {
    ShowIncompatibleContents(path);
  } else {
    Archive ar = Archive::forLoading(std::move(snapshot.bytes));
    ar.setFilePath(path);
    system.DataSource().load.readWithoutAsking = keepUnread;
    if (opening) system.DataSource().load.within = opening->forMember(member);
    status = ReadMarketSystemDocument(ar, system, format, version, true);
    system.DataSource().load.within = {};
  }
  // The user stopped the read of this member's trades: the whole opening stops.
  if (status == DocumentReadStatus::Cancelled) throw DocumentReadCancelled();
  // A document that was refused or stopped early does not open: its member stays empty, as
  // one whose file is missing, rather than holding the empty trade slots of a half-read record.
  if (status != DocumentReadStatus::Read) return MemberLoad::NotRead;
  if (keepUnread && system.DataSource().tradesInFile &&
      (system.DataSource().load.tradesNotRead || system.m_sequence.m_tradeCount <= 0))
    return system.DataSource().load.tradesBeingWritten ? MemberLoad::TradesBeingWritten : MemberLoad::TradesNotRead;

  std::vector<double>().swap(system.WritableCurve().mcHighEquity);
  std::vector<double>().swap(system.WritableCurve().mcLowEquity);
  std::vector<double>().swap(system.WritableCurve().mcMedianEquity);
  MarketSystem& ms = m_members[i];
  ms = system;
  // A copy knows nothing of the file; the member does know the trade bytes it read.
  ms.DataSource().tradeFile.TakeSeenFrom(system.DataSource().tradeFile);
  ms.m_info.description = format.m_bAutoTitle ? std::string() : format.m_strTitle;
  for (Trade& t : ms.m_sequence.m_trades.Edit()) t.m_memberIndex = member;
  m_eventsValid = false;
  if (opening && system.DataSource().load.lookBesideDue) opening->looksBesideDue.push_back(i);
  return MemberLoad::Read;
}

void Portfolio::LoadMarketSystems() {
  NormaliseMemberArrays();
  // Every member is loaded afresh: the combined trades are rebuilt from them alone.
  m_combined.m_sequence.Resize(0, 0, 0);
  m_portOrderMember.clear();
  m_portOrderIndex.clear();
  m_memberLoads.assign(m_members.size(), MemberLoad::Read);
  for (int i = 0; i < m_memberCount; ++i) {
    m_memberLoads[static_cast<std::size_t>(i)] = LoadMemberFile(i);
    if (m_memberLoads[static_cast<std::size_t>(i)] != MemberLoad::Read) continue;
    MarketSystem& ms = m_members[static_cast<std::size_t>(i)];
    Sequence& s = ms.m_sequence;
    const int t = std::max(s.m_tradeCount, 0);
    s.SetOrder(t, nullptr, 0, t - 1);
    s.m_randomized = 0;
    ms.WritableCurve().pointCount = t + 1;
    AppendMemberToCombined(i);
    SetDefaultMemberParams(i);
  }
}

int Portfolio::ReloadMarketSystems(const std::vector<MemberOrder>& saved, std::string& failedPath,
                                   UnreadMember unread) {
  return ReloadMembersFrom(saved, failedPath, unread, nullptr);
}

int Portfolio::OpenMembers(const std::vector<MemberOrder>& saved, std::string& failedPath,
                           const std::string& documentName) {
  std::vector<std::size_t> looksBesideDue;
  int result = 0;
  {
    MembersOpening opening(documentName, m_memberCount);
    result = ReloadMembersFrom(saved, failedPath, UnreadMember::Empty, &opening);
    looksBesideDue = std::move(opening.looksBesideDue);
  }
  // Only now, with every member read and its window gone, is anything beside a member's trade
  // file looked at (and a save stopped there kept under a name of its own).
  for (std::size_t i : looksBesideDue) {
    TradeFile::KeepWhatStoppedSavesLeft(m_members[i]);
    TradeFile::TellOfEditsBeside(m_members[i]);
  }
  return result;
}

int Portfolio::ReloadMembersFrom(const std::vector<MemberOrder>& saved, std::string& failedPath, UnreadMember unread,
                                 MembersOpening* opening) {
  NormaliseMemberArrays();
  // The range took every trade before the reload when each member's range held all of its
  // trades (a member without trades holds none outside it). It then takes every trade after
  // the reload too: a member that comes back, or whose file grew, is not left outside it.
  bool wholeRange = saved.size() >= static_cast<std::size_t>(m_memberCount);
  for (std::size_t k = 0; wholeRange && k < static_cast<std::size_t>(m_memberCount); ++k) {
    const MemberOrder& o = saved[k];
    wholeRange = o.tradeCount <= 0 || (o.firstTrade <= 0 && o.lastTrade >= o.tradeCount - 1);
  }
  int result = 1;
  const bool keep = unread == UnreadMember::KeepTrades;
  m_memberLoads.assign(m_members.size(), MemberLoad::Read);
  for (int i = 0; i < m_memberCount; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    MarketSystem& ms = m_members[k];
    const MemberLoad load = LoadMemberFile(i, keep, opening);
    m_memberLoads[k] = load;
    if (opening && !opening->step(i, 1.0)) throw DocumentReadCancelled();
    if (load != MemberLoad::Read) {
      if (result == 1) failedPath = m_memberPaths[k];
      result = 0;
      if (keep) {
        // The member stands as the last read left it, order and range included, until its files
        // can be read again.
        AppendMemberToCombined(i);
        continue;
      }
      // No trades of an earlier load may stay behind: the portfolio works with the others.
      ms.ClearAll();
      continue;
    }
    Sequence& s = ms.m_sequence;
    const int t = s.m_tradeCount;
    if (k < saved.size() && t >= saved[k].tradeCount) {
      const MemberOrder& o = saved[k];
      std::vector<std::int32_t> order(o.order.begin(),
                                      o.order.begin() + std::min<std::ptrdiff_t>(o.orderLength, o.order.size()));
      std::int32_t length = static_cast<std::int32_t>(order.size());
      std::int32_t last = o.lastTrade;
      // The stored range reached the last stored trade and the file has grown: the new trades
      // join the range and follow the stored order in file order. Only an order that covers
      // its range exactly can be extended without naming trades past the end.
      if (o.tradeCount == o.lastTrade + 1 && o.tradeCount < t && length == o.lastTrade - o.firstTrade + 1) {
        const std::int32_t grown = t - o.firstTrade;
        order.reserve(static_cast<std::size_t>(grown));
        for (std::int32_t e = length; e < grown; ++e) order.push_back(e + o.lastTrade - length + 1);
        length = grown;
        last = t - 1;
      }
      s.SetOrder(length, order.data(), o.firstTrade, last);
      s.m_randomized = o.randomized;
      ms.WritableCurve().pointCount = length + 1;
    }
    AppendMemberToCombined(i);
  }

  const Sequence& c = m_combined.m_sequence;
  if (c.m_tradeCount > 0 && wholeRange)
    SetTradeRange(1, c.m_tradeCount);
  else if (c.m_tradeCount > 0)
    SetTradeRange(c.m_firstTrade + 1, c.m_lastTrade + 1);
  else
    SetTradeRange(1, 0);
  RebuildTradeOrder();

  DropUnfitCurves(m_combined);
  return result;
}

std::vector<Portfolio::MemberOrder> Portfolio::SnapshotMemberOrders() const {
  std::vector<MemberOrder> saved(m_members.size());
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    const Sequence& s = m_members[i].m_sequence;
    MemberOrder& o = saved[i];
    o.tradeCount = s.m_tradeCount;
    o.orderLength = std::max(s.m_orderLength, 0);
    o.firstTrade = s.m_firstTrade;
    o.lastTrade = s.m_lastTrade;
    o.randomized = s.m_randomized;
    o.order.assign(s.m_order.begin(), s.m_order.begin() + std::min<std::ptrdiff_t>(o.orderLength, s.m_order.size()));
    o.orderLength = static_cast<std::int32_t>(o.order.size());
  }
  return saved;
}

int Portfolio::ReloadMembers(std::string& failedPath, UnreadMember unread) {
  const std::vector<MemberOrder> saved = SnapshotMemberOrders();
  // The combined trades are rebuilt from the members; its settings and results stay.
  m_combined.m_sequence.Resize(0, 0, 0);
  m_portOrderMember.clear();
  m_portOrderIndex.clear();
  m_eventsValid = false;
  return ReloadMarketSystems(saved, failedPath, unread);
}

void Portfolio::SetDefaultMemberParams(int member) {
  if (member < 0 || member >= static_cast<int>(m_members.size())) return;
  NormaliseMemberArrays();
  const std::size_t i = static_cast<std::size_t>(member);
  const Analysis& a = m_members[i].m_analysis;
  const std::int32_t own = a.m_sizingMethod;
  if (m_memberMethod[i] == kSizingUndefined) {
    m_memberMethod[i] = own;
    m_memberParamSource[i] = ParameterSource::MemberFile;
  }
  PortPSData& d = m_memberSizing[i];
  // The file's parameters of method m are its own settings for m; they fill the parameters the
  // user has not set.
  for (int m = 0; m < kSizingMethodCount; ++m) {
    const auto k = static_cast<std::size_t>(m);
    const SizingMethod& method = SizingMethodOf(m);
    const std::array<double, 3> file = a.GetMethodParams(m);
    if (method.paramFromTrades) {
      // Worked out from the member's trades, so the file's value is also the optimum.
      d.m_userParam1[k] = d.m_optParam1[k] = file[0];
      continue;
    }
    const std::array<double*, 3> user = {&d.m_userParam1[k], &d.m_userParam2[k], &d.m_userParam3[k]};
    for (std::size_t p = 0; p < static_cast<std::size_t>(method.paramCount); ++p)
      if (*user[p] <= 0) *user[p] = file[p];
  }
}

int Portfolio::ContainsAllPaths(const std::vector<std::string>& paths, int count) const {
  // Counted with repeats: a list that names one member twice where the portfolio has two
  // different members is a change of members.
  std::unordered_map<std::string, int> available;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(m_memberCount, 0)), m_memberPaths.size());
  for (std::size_t v = 0; v < n; ++v) ++available[m_memberPaths[v]];
  const int given = std::min<int>(count, static_cast<int>(paths.size()));
  if (count > given) return 0;
  for (int u = 0; u < given; ++u) {
    auto it = available.find(paths[static_cast<std::size_t>(u)]);
    if (it == available.end() || it->second == 0) return 0;
    --it->second;
  }
  return 1;
}
