/*
 * Resets, copies, compares and stores two kinds of optimisation result: OptimData, with values per
 * window and per trade, and PortOptData, with one method number per portfolio member. Resetting,
 * copying and comparing run over macro field lists, with the arrays handled separately. Serialize
 * instead names most fields by hand, because their order is the file format; the same calls load
 * and store, and the archive's version selects which fields take part. Counts come before the
 * arrays they size, and loaded counts are checked before memory is set aside.
 */
#include "engine/model/optimdata.h"

#include <algorithm>

#include "engine/model/recordarrays.h"

namespace {

// Element i for writing; a short array (which the invariants rule out) writes the fallback.
double at(const std::vector<double>& v, std::int32_t i, double fallback) {
  return static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : fallback;
}

// Objective 1 and any number without a case read "Rate of Return", so an unexpected value still
// gets a name. The two records word the average trade differently and pass in their own text.
const char* objectiveName(std::int32_t objective, const char* aveTradeName) {
  switch (objective) {
    case 0: return "Net Profit";
    case 2: return aveTradeName;
    case 3: return "Ave Trade (%)";
    case 4: return "Profit Factor";
    case 5: return "Return-DD Ratio";
    case 6: return "Mod Sharpe Ratio";
    default: return "Rate of Return";
  }
}

// The moving-average and rule settings, in the order both optimisation records store them.
template <class Record>
void ioRuleSettings(platform::Archive& ar, Record& r) {
// Each list entry becomes one ar.io call, so the order of the lists is the order in the file.
// Moving, adding or removing an entry changes the stored form of both records.
#define QVX_IO_FIELD(type, name, value) ar.io(r.name);
  QVX_CURVE_RULE_FIELDS(QVX_IO_FIELD)
  QVX_DEPENDENCY_RULE_FIELDS(QVX_IO_FIELD)
#undef QVX_IO_FIELD
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// OptimData

void OptimData::Reset() {
// The list supplies both the member names and their default values; the arrays are not on it and
// are emptied by hand.
#define QVX_OPTIMDATA_RESET(type, name, value) name = value;
  QVX_OPTIMDATA_FIELDS(QVX_OPTIMDATA_RESET)
#undef QVX_OPTIMDATA_RESET
  m_windowParam.clear();
  m_windowObjective.clear();
  m_windowMaxDDPct.clear();
  m_inSampleParam.clear();
  m_outOfSampleParam.clear();
}

OptimData& OptimData::operator=(const OptimData& other) {
  if (this == &other) return *this;
// The plain fields go first, because the array copies below use this object's own counts.
#define QVX_OPTIMDATA_COPY(type, name, value) name = other.name;
  QVX_OPTIMDATA_FIELDS(QVX_OPTIMDATA_COPY)
#undef QVX_OPTIMDATA_COPY
  const bool arrays = other.HasWindowArrays();
  // Without window arrays a count of 0 is passed, whatever the count fields say.
  copyFirst(m_windowParam, other.m_windowParam, arrays ? m_windowCount : 0);
  copyFirst(m_windowObjective, other.m_windowObjective, arrays ? m_windowCount : 0);
  copyFirst(m_windowMaxDDPct, other.m_windowMaxDDPct, arrays ? m_windowCount : 0);
  copyFirst(m_inSampleParam, other.m_inSampleParam, arrays ? m_tradeCount : 0);
  copyFirst(m_outOfSampleParam, other.m_outOfSampleParam, arrays ? m_tradeCount : 0);
  return *this;
}

int OptimData::operator==(const OptimData& other) const {
// Leaves with 0 at the first difference. A NaN in a floating-point field makes even an object
// compared with itself unequal.
#define QVX_OPTIMDATA_EQUAL(type, name, value) \
  if (!(name == other.name)) return 0;
  QVX_OPTIMDATA_FIELDS(QVX_OPTIMDATA_EQUAL)
#undef QVX_OPTIMDATA_EQUAL
  if (!HasWindowArrays()) return 1;
  // The plain fields are known to be equal by now, so this object's counts serve for both sides.
  return sameFirst(m_windowParam, other.m_windowParam, m_windowCount) &&
         sameFirst(m_windowObjective, other.m_windowObjective, m_windowCount) &&
         sameFirst(m_windowMaxDDPct, other.m_windowMaxDDPct, m_windowCount) &&
         sameFirst(m_inSampleParam, other.m_inSampleParam, m_tradeCount) &&
         sameFirst(m_outOfSampleParam, other.m_outOfSampleParam, m_tradeCount);
}

std::string OptimData::GetObjectiveName() const { return objectiveName(m_objective, "Ave Trade"); }

// Versions 20000 and from 30000 on use the full form, others the short form, and from 31101 on two
// fields follow at the end. The version decides this for storing as well as loading, so a field
// outside the chosen form is not written.
void OptimData::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keep(ar);
  const int v = ar.version();
  const bool fullForm = v == 20000 || v >= 30000;

  if (ar.isLoading()) {
    // Set before reading, since only versions from 31101 on bring values for these two.
    m_optimalParam3 = 0;
    m_maType = 0;
    if (!fullForm) {
      // The short form carries no costs, rules or equity-curve snapshot.
      const OptimData defaults;
      // This object may still hold an earlier result, so what the short form lacks is taken from a
      // newly built one. m_futuresSlippage is left out because the short form does store it. A
      // field added to the full form needs a line here too, or a short record would leave its old
      // value standing.
      m_futuresMargin = defaults.m_futuresMargin;
      m_futuresCommission = defaults.m_futuresCommission;
      m_stockMarginPct = defaults.m_stockMarginPct;
      m_stockSlippage = defaults.m_stockSlippage;
      m_stockCommission = defaults.m_stockCommission;
      m_slippagePerTrade = defaults.m_slippagePerTrade;
      m_commissionPerTrade = defaults.m_commissionPerTrade;
      m_plIncludesCosts = defaults.m_plIncludesCosts;
      m_minSize = defaults.m_minSize;
      m_tradeInUnits = defaults.m_tradeInUnits;
      m_unitSize = defaults.m_unitSize;
      m_maLength = defaults.m_maLength;
      m_eqStopOn = defaults.m_eqStopOn;
      m_eqStopBelow = defaults.m_eqStopBelow;
      m_eqIncreaseOn = defaults.m_eqIncreaseOn;
      m_eqIncreasePct = defaults.m_eqIncreasePct;
      m_eqIncreaseBelow = defaults.m_eqIncreaseBelow;
      m_eqDecreaseOn = defaults.m_eqDecreaseOn;
      m_eqDecreasePct = defaults.m_eqDecreasePct;
      m_eqDecreaseAbove = defaults.m_eqDecreaseAbove;
      m_winRule = defaults.m_winRule;
      m_lossRule = defaults.m_lossRule;
      m_skipWinsCount = defaults.m_skipWinsCount;
      m_skipWinsTrades = defaults.m_skipWinsTrades;
      m_skipLossesCount = defaults.m_skipLossesCount;
      m_skipLossesTrades = defaults.m_skipLossesTrades;
      m_unitsWinsCount = defaults.m_unitsWinsCount;
      m_unitsWinsDecrease = defaults.m_unitsWinsDecrease;
      m_unitsWinsUnits = defaults.m_unitsWinsUnits;
      m_pctWinsCount = defaults.m_pctWinsCount;
      m_pctWinsDecrease = defaults.m_pctWinsDecrease;
      m_pctWinsPercent = defaults.m_pctWinsPercent;
      m_unitsLossesCount = defaults.m_unitsLossesCount;
      m_unitsLossesDecrease = defaults.m_unitsLossesDecrease;
      m_unitsLossesUnits = defaults.m_unitsLossesUnits;
      m_pctLossesCount = defaults.m_pctLossesCount;
      m_pctLossesDecrease = defaults.m_pctLossesDecrease;
      m_pctLossesPercent = defaults.m_pctLossesPercent;
      m_addLossesCount = defaults.m_addLossesCount;
      m_addLossesUnits = defaults.m_addLossesUnits;
    }
  }

  ar.io(m_startingEquity);
  // The short form has this value here, the full form after m_futuresMargin; a record holds it
  // once.
  if (!fullForm) ar.io(m_futuresSlippage);
  ar.io(m_minSizeOn);
  ar.io(m_fixedUntilOn);
  ar.io(m_fixedUntilSize);
  ar.io(m_fixedUntilEquity);
  ar.io(m_objective);
  ar.io(m_ddLimitOn);
  ar.io(m_maxDDPct);
  ar.io(m_valid);
  ar.io(m_usedMC);
  ar.io(m_slidingWindow);
  ar.io(m_mcSamples);
  ar.io(m_mcConfidence);
  ar.io(m_optimalParam1);
  ar.io(m_optimalParam2);
  ar.io(m_windowLength);
  ar.io(m_windowCount);
  ar.io(m_tradeCount);
  ar.io(m_bestObjective);
  ar.io(m_bestMaxDDPct);
  if (fullForm) {
    ar.io(m_futuresMargin);
    ar.io(m_futuresSlippage);
    ar.io(m_futuresCommission);
    ar.io(m_stockMarginPct);
    ar.io(m_stockSlippage);
    ar.io(m_stockCommission);
    ar.io(m_slippagePerTrade);
    ar.io(m_commissionPerTrade);
    ar.io(m_plIncludesCosts);
    ar.io(m_minSize);
    ar.io(m_tradeInUnits);
    ar.io(m_unitSize);
    ioRuleSettings(ar, *this);
  }

  // Asked after the fields above, so that on loading it is answered with the values just read.
  if (HasWindowArrays()) {
    if (ar.isStoring()) {
      for (std::int32_t i = 0; i < m_windowCount; ++i) {
        // The count is already in the file, so exactly that many triples must follow, even if an
        // array were shorter. Three windows make nine doubles, grouped by window and not by array.
        ar.writeDouble(at(m_windowParam, i, 0));
        ar.writeDouble(at(m_windowObjective, i, 0));
        ar.writeDouble(at(m_windowMaxDDPct, i, 0));
      }
      for (std::int32_t i = 0; i < m_tradeCount; ++i) {
        // A missing trade entry is written as kNoWindowParam, where the window values above use 0.
        ar.writeDouble(at(m_inSampleParam, i, kNoWindowParam));
        ar.writeDouble(at(m_outOfSampleParam, i, kNoWindowParam));
      }
    } else {
      // A negative count in a stored result is damage, not an empty result.
      if (m_windowCount < 0 || m_tradeCount < 0)
        throw platform::ArchiveError("Negative optimisation window or trade count");
      // The negative test has to come first: cast to size_t, -1 would become the largest possible
      // size.
      const auto windows = static_cast<std::size_t>(m_windowCount);
      // Comes before the allocation: a damaged count of 2,000,000,000 would otherwise ask for 16
      // GB for each array. One window takes three doubles, so 100 windows need 2,400 bytes.
      ar.requireAvailable(m_windowCount, 3 * sizeof(double));
      m_windowParam.assign(windows, 0.0);
      m_windowObjective.assign(windows, 0.0);
      m_windowMaxDDPct.assign(windows, 0.0);
      for (std::size_t i = 0; i < windows; ++i) {
        m_windowParam[i] = ar.readDouble();
        m_windowObjective[i] = ar.readDouble();
        m_windowMaxDDPct[i] = ar.readDouble();
      }
      const auto trades = static_cast<std::size_t>(m_tradeCount);
      // Checked separately and only now, when the window values have been read and what is left
      // belongs to the trades and the fields after them.
      ar.requireAvailable(m_tradeCount, 2 * sizeof(double));
      m_inSampleParam.assign(trades, 0.0);
      m_outOfSampleParam.assign(trades, 0.0);
      for (std::size_t i = 0; i < trades; ++i) {
        m_inSampleParam[i] = ar.readDouble();
        m_outOfSampleParam[i] = ar.readDouble();
      }
    }
  }

  // Placed after the arrays, so the layout of earlier full-form versions stays as it was. Loading
  // one of those keeps the zeros set at the start.
  if (v >= 31101) {
    ar.io(m_optimalParam3);
    ar.io(m_maType);
  }
}

// ---------------------------------------------------------------------------------------------
// PortOptData

void PortOptData::Reset(int memberCount) {
#define QVX_PORTOPTDATA_RESET(type, name, value) name = value;
  QVX_PORTOPTDATA_FIELDS(QVX_PORTOPTDATA_RESET)
#undef QVX_PORTOPTDATA_RESET
  m_memberCount = memberCount;
  // Gives each member method 0 and drops any earlier entries. A negative count is taken as none,
  // since the cast would make it a huge size.
  m_memberMethod.assign(memberCount > 0 ? static_cast<std::size_t>(memberCount) : 0, 0);
}

PortOptData& PortOptData::operator=(const PortOptData& other) {
  if (this == &other) return *this;
// As in OptimData, the plain fields go first: the array copy below is sized by this object's
// m_memberCount.
#define QVX_PORTOPTDATA_COPY(type, name, value) name = other.name;
  QVX_PORTOPTDATA_FIELDS(QVX_PORTOPTDATA_COPY)
#undef QVX_PORTOPTDATA_COPY
  copyFirst(m_memberMethod, other.m_memberMethod, m_memberCount);
  return *this;
}

std::string PortOptData::GetObjectiveName() const {
  return objectiveName(m_objective, "Ave Trade ($)");
}

void PortOptData::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keep(ar);
  const int v = ar.version();
  // Stands before the early return, so that it also applies to versions that hold nothing of this
  // record.
  if (ar.isLoading()) m_maType = 0;
  // Below 30000 nothing is read or written, and on loading the remaining fields keep what they
  // held. This includes version 20000, although OptimData uses its full form there.
  if (v < 30000) return;

  ar.io(m_startingEquity);
  // Read well before the array it sizes, and refused at once when negative, because it is cast to
  // an unsigned size further down.
  ar.io(m_memberCount);
  if (ar.isLoading() && m_memberCount < 0)
    throw platform::ArchiveError("Negative portfolio member count");
  ar.io(m_minSizeOn);
  ar.io(m_fixedUntilOn);
  ar.io(m_fixedUntilSize);
  ar.io(m_fixedUntilEquity);
  ar.io(m_objective);
  ar.io(m_ddLimitOn);
  ar.io(m_maxDDPct);
  ar.io(m_valid);
  ioRuleSettings(ar, *this);
  ar.io(m_usedMC);
  ar.io(m_mcSamples);
  ar.io(m_mcConfidence);
  ar.io(m_bestObjective);
  ar.io(m_bestMaxDDPct);
  // These two stand before the member array, so the version test also settles where that array
  // begins; a wrong limit would shift all that follows.
  if (v >= 30401) {
    ar.io(m_ignoreMemberCrossover);
    ar.io(m_ignoreMemberDependency);
  }
  if (ar.isStoring()) {
    // Writes one number for each member counted above, with 0 where the array is too short, so
    // that the reader finds as many as the count promises.
    for (std::int32_t i = 0; i < m_memberCount; ++i) {
      const auto k = static_cast<std::size_t>(i);
      ar.writeInt32(k < m_memberMethod.size() ? m_memberMethod[k] : 0);
    }
  } else {
    // The array always matches the count just read, an empty one included.
    ar.requireAvailable(m_memberCount, sizeof(std::int32_t));
    // Sized afresh from the loaded count, so entries of an earlier, larger portfolio do not
    // remain.
    m_memberMethod.assign(static_cast<std::size_t>(m_memberCount), 0);
    for (auto& method : m_memberMethod) method = ar.readInt32();
  }
  // Last in the record, after the member array, as in OptimData; older versions keep the 0 set at
  // the top.
  if (v >= 31101) ar.io(m_maType);
}
