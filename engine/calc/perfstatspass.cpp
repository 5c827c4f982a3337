// The statistics pass that ends every equity pass: one walk over the positions of the range
// fills the all-trades record (and the long and short records when asked), the per-point
// drawdowns and, for dated trades, the period tables; final formulas follow.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/calc/marketsystem.h"
#include "engine/calc/perfstatswork.h"

using platform::OleDate;
using platform::OleSpan;

namespace {

// Running sums of the sized positions of one record (all, long or short).
struct RecordPass {
  PerfStats* s = nullptr;
  double* results = nullptr;  // net result of each sized position, by its count
  double* pcts = nullptr;     // its percent return
  bool withDates = false;
  std::int32_t count = 0;
  std::int64_t sizeSum = 0;
  double tradeSum = 0, tradePctSum = 0;
  double winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0;
  std::int32_t winRun = 0, lossRun = 0;
  double previousPct = 0;
  // Winners and losers whose entry and exit dates were both known.
  std::int32_t winLengths = 0, lossLengths = 0;

  void Begin(PerfStats& record, double* resultStore, double* pctStore, bool dates) {
    s = &record;
    results = resultStore;
    pcts = pctStore;
    withDates = dates;
    s->m_minSize = std::numeric_limits<std::int32_t>::max();
  }

  // A sized position: sizes, stored results, runs, winner or loser figures, trade sums.
  // The gross profit and loss are the caller's (they differ between the records). `length` is
  // the trade's length, nullptr when one of its dates is not known.
  void AddSized(std::int32_t size, double pl, double pct, const OleSpan* length) {
    s->m_maxSize = std::max(s->m_maxSize, size);
    s->m_minSize = std::min(s->m_minSize, size);
    sizeSum += size;
    results[count] = pl;
    pcts[count] = pct;
    // Runs follow the sign of the percent return; a zero return breaks both.
    winRun = pct > 0 ? (count > 0 && previousPct > 0 ? winRun + 1 : 1) : 0;
    lossRun = pct < 0 ? (count > 0 && previousPct < 0 ? lossRun + 1 : 1) : 0;
    s->m_maxConsecutiveWins = std::max(s->m_maxConsecutiveWins, winRun);
    s->m_maxConsecutiveLosses = std::max(s->m_maxConsecutiveLosses, lossRun);
    previousPct = pct;

    if (pl > 0) {
      ++s->m_winCount;
      if (pl > s->m_largestWin) {
        s->m_largestWin = pl;
        s->m_largestWinPctOfEquity = pct;
      }
      if (pct > s->m_largestWinPct) {
        s->m_largestWinPct = pct;
        s->m_largestWinPctValue = pl;
      }
      winSum += pl;
      winPctSum += pct;
      if (withDates && length) {
        statspass::AddSpan(s->m_averageWinLength, *length);
        ++winLengths;
      }
    } else if (pl <= 0) {
      ++s->m_lossCount;
      if (pl < s->m_largestLoss) {
        s->m_largestLoss = pl;
        s->m_largestLossPctOfEquity = pct;
      }
      if (pct < s->m_largestLossPct) {
        s->m_largestLossPct = pct;
        s->m_largestLossPctValue = pl;
      }
      lossSum += pl;
      lossPctSum += pct;
      if (withDates && length) {
        statspass::AddSpan(s->m_averageLossLength, *length);
        ++lossLengths;
      }
    }
    tradeSum += pl;
    tradePctSum += pct;
    ++count;
  }

  // The final formulas every record shares, after its drawdown averages.
  void Finish(double startEquity) {
    PerfStats& r = *s;
    const int w = r.m_winCount;
    const int l = r.m_lossCount;
    if (count > 0) {
      r.m_averageSize = static_cast<std::int32_t>(sizeSum / count);
      r.m_averageTrade = tradeSum / count;
      r.m_averageTradePct = tradePctSum / count;
    }
    if (w > 0) {
      r.m_averageWin = winSum / w;
      r.m_averageWinPct = winPctSum / w;
      // The mean over the trades whose length is known: a trade without an entry date has none.
      if (withDates) r.m_averageWinLength = statspass::DivideSpan(r.m_averageWinLength, winLengths);
    }
    if (l > 0) {
      r.m_averageLoss = lossSum / l;
      r.m_averageLossPct = lossPctSum / l;
      if (withDates) r.m_averageLossLength = statspass::DivideSpan(r.m_averageLossLength, lossLengths);
    }
    r.m_netProfit = r.m_grossProfit + r.m_grossLoss;
    r.m_profitFactor = Ratio(r.m_grossProfit, r.m_grossLoss);
    if (l < 1 || r.m_averageLoss == 0) {
      r.m_pessimisticReturnRatio = 100;
    } else {
      r.m_pessimisticReturnRatio = ((w - std::sqrt(static_cast<double>(w))) * r.m_averageWin) /
                                   ((l + std::sqrt(static_cast<double>(l))) * std::fabs(r.m_averageLoss));
    }
    r.m_percentProfitable = w + l < 1 ? 0 : w * 100.0 / (w + l);
    if (r.m_maxSize == 0 || count < 1) r.m_minSize = 0;
    r.m_winLossRatio = Ratio(r.m_averageWin, r.m_averageLoss);
    r.m_winLossRatioPct = Ratio(r.m_averageWinPct, r.m_averageLossPct);
    r.m_returnPct = startEquity > 0 ? r.m_netProfit * 100 / startEquity : 0;
    if (r.m_returnPct > 0 && r.m_maxDrawdownPct > 0)
      r.m_returnDrawdownRatio = r.m_returnPct / r.m_maxDrawdownPct;
    else
      r.m_returnDrawdownRatio = r.m_returnPct > 0 ? 100 : 0;
    // The sums of the results were carried along in their order: they give the means.
    if (count >= 2) {
      r.m_tradeStdDev = MarketSystem::DeviationAbout(results, count, tradeSum / count);
      r.m_tradeStdDevPct = MarketSystem::DeviationAbout(pcts, count, tradePctSum / count);
    }
    if (r.m_tradeStdDevPct > 0)
      r.m_modifiedSharpe = r.m_averageTradePct / r.m_tradeStdDevPct;
    else
      r.m_modifiedSharpe = r.m_averageTradePct > 0 ? 100 : r.m_averageTradePct < 0 ? -100 : 0;
  }

  // gain / |loss|; 100 for a gain without loss, 0 without gain.
  static double Ratio(double gain, double loss) {
    if (gain > 0 && std::fabs(loss) > 0) return gain / std::fabs(loss);
    return gain > 0 ? 100 : 0;
  }
};

// A long or short record: its own sums, equity and drawdowns over its sized positions.
struct DirectionPass {
  RecordPass record;
  statspass::DrawdownTracker drawdowns;
  double equity = 0;
};

}  // namespace

void MarketSystem::CalcPerfStats(int withDirections) {
  Analysis& a = m_analysis;
  PerfStats& all = a.m_statsAll;
  if (!m_statsWork) m_statsWork = std::make_shared<PerfStatsWork>();
  PerfStatsWork& work = *m_statsWork;
  // The table columns of the last pass are written over by this one, not cleared and refilled.
  statspass::TakeColumns(all, work.keptColumns);
  a.m_statsAll.Reset();
  a.m_statsLong.Reset();
  a.m_statsShort.Reset();

  const Sequence& seq = m_sequence;
  // The work arrays are sized by the equity pass; a range they cannot hold is cut to them
  // rather than read past.
  int n = seq.m_orderLength;
  n = std::min(n, static_cast<int>(seq.m_order.size()));
  n = std::min(n, static_cast<int>(m_sizes.size()));
  n = std::min(n, static_cast<int>(m_netProfitLoss.size()));
  n = std::min(n, static_cast<int>(m_netRisk.size()));
  n = std::min(n, static_cast<int>(m_marginInUse.size()));
  n = std::min(n, static_cast<int>(m_equity.size()) - 1);
  if (n < 1) return;

  const std::size_t un = static_cast<std::size_t>(n);

  const bool core = m_coreStatsOnly != 0;
  const bool resultsOnly = m_coreStatsOnly >= 2;
  const bool directions = withDirections != 0 && !core;
  const bool withDates = seq.m_hasDates != 0;
  const bool positionDates = withDates && !resultsOnly;
  const bool periods = withDates && !core;
  const double* equity = m_equity.data();
  const double startEquity = equity[0];
  const bool pointArrays =
      !resultsOnly && m_drawdown.size() >= un + 1 && m_drawdownPct.size() >= un + 1;

  // The trade taking position i (its type, direction and price), and the trade at the i-th
  // slot of the range (its dates: dates stay with the stored order when positions are shuffled).
  const auto positionTrade = [&](int i) -> const Trade* {
    const int t = seq.m_order[static_cast<std::size_t>(i)];
    if (t < 0 || t >= seq.m_capacity || t >= static_cast<int>(seq.m_trades.size())) return nullptr;
    return &seq.m_trades[static_cast<std::size_t>(t)];
  };
  const auto datedTrade = [&](int i) -> const Trade* {
    const long long t = static_cast<long long>(seq.m_firstTrade) + i;
    if (t < 0 || t >= seq.m_capacity || t >= static_cast<long long>(seq.m_trades.size()))
      return nullptr;
    return &seq.m_trades[static_cast<std::size_t>(t)];
  };
  // During an equity pass whose range lies within the slots, the dates gathered by the pass:
  // the same values, without a visit to every trade record for each of them.
  const bool passDates =
      m_passDatesReady && withDates && seq.m_firstTrade >= 0 &&
      static_cast<long long>(seq.m_firstTrade) + n <=
          std::min<long long>(seq.m_capacity, static_cast<long long>(seq.m_trades.size())) &&
      m_passDates.size() >= un + 1 && m_passEntryDates.size() >= un;
  // Plain pointers for the walks below: read once, not through the vectors at every step.
  const OleDate* passEntryDates = passDates ? m_passEntryDates.data() : nullptr;
  const OleDate* passExitDates = passDates ? m_passDates.data() + 1 : nullptr;
  const auto entryDateOf = [&](int i) {
    if (passEntryDates) return passEntryDates[i];
    const Trade* t = datedTrade(i);
    return t ? t->m_entryDate : OleDate::now();
  };
  const auto exitDateOf = [&](int i) {
    if (passExitDates) return passExitDates[i];
    const Trade* t = datedTrade(i);
    return t ? t->m_exitDate : OleDate::now();
  };
  // Type, direction and converted entry price of position i; during an equity pass from its row.
  struct PositionTrade {
    int type = kTradeRegular;
    int direction = 0;
    double entryPrice = 0;
  };
  // PassRow of every position of the walks, when the pass's rows cover them all.
  const TradeRow* passRows =
      m_passRowsReady && m_passRows.size() >= un ? m_passRows.data() : nullptr;
  const auto positionFacts = [&](int i) {
    PositionTrade f;
    if (passRows) {
      const TradeRow* row = passRows + i;
      f.type = row->type;
      f.direction = row->direction;
      f.entryPrice = row->entryPrice;
    } else if (const TradeRow* row = PassRow(i)) {
      f.type = row->type;
      f.direction = row->direction;
      f.entryPrice = row->entryPrice;
    } else if (const Trade* t = positionTrade(i)) {
      f.type = t->m_tradeType;
      f.direction = t->m_direction;
      f.entryPrice = t->m_hasEntryPrice ? t->m_entryPrice * t->m_conversionFactor : 0;
    }
    return f;
  };

  const std::int32_t* sizes = m_sizes.data();
  const double* netProfitLoss = m_netProfitLoss.data();
  const double* netRisk = m_netRisk.data();
  const double* marginInUse = m_marginInUse.data();
  double* drawdownPoints = m_drawdown.data();
  double* drawdownPctPoints = m_drawdownPct.data();
  double* rMultiples = nullptr;

  work.results.resize(un);
  work.pcts.resize(un);
  if (!resultsOnly) {
    work.rMultiples.assign(un, 0.0);
    rMultiples = work.rMultiples.data();
  }
  if (directions) {
    work.longResults.resize(un);
    work.longPcts.resize(un);
    work.shortResults.resize(un);
    work.shortPcts.resize(un);
  }

  // Trading period and the counting pass of the period tables.
  OleDate rangeEnd;
  OleDate periodsStart;
  // Sized positions and every non-regular one take part in the period tables.
  const auto takesPart = [&](int i) {
    return sizes[static_cast<std::size_t>(i)] != 0 || positionFacts(i).type != kTradeRegular;
  };
  const auto countPeriods = [&] {
    work.periods.StartCount(n, periodsStart);
    for (int i = 0; i < n; ++i)
      if (takesPart(i)) work.periods.Count(i, exitDateOf(i));
    work.periods.Allocate(all, work.keptColumns, startEquity, a.m_riskFreeRate);
  };
  // When the walk's steps found positions or dates other than those counted: count them and
  // step over them again.
  const auto redoPeriods = [&] {
    work.periods.Discard(all, work.keptColumns);
    countPeriods();
    for (int i = 0; i < n; ++i) {
      if (!takesPart(i)) continue;
      const int type = positionFacts(i).type;
      work.periods.Step(i, type == kTradeAmountAddWithdraw || type == kTradePercentAddWithdraw,
                        exitDateOf(i));
    }
  };
  if (withDates) {
    rangeEnd = seq.GetExitDate(seq.m_lastTrade);
    const OleDate start = m_equityDates.empty() ? OleDate::null() : m_equityDates[0];
    const OleSpan period = rangeEnd - start;
    all.m_tradingPeriod = period;
    const double half = (period.days() < 0 ? -0.5 : 0.5) / 86400;
    const double wholeHours = std::trunc((period.days() + half) * 24);
    all.m_days = wholeHours / 24;
    all.m_weeks = all.m_days / 7 + 1;
    all.m_years = all.m_days / 365.25;
    all.m_months = all.m_years * 12;

    if (periods) {
      // The count of the last pass is taken as it stands; the walk's steps check it position by
      // position.
      periodsStart = start;
      if (work.periods.Reuse(n, start))
        work.periods.Allocate(all, work.keptColumns, startEquity, a.m_riskFreeRate);
      else
        countPeriods();
    }
  }

  if (pointArrays) {
    drawdownPoints[0] = 0;
    drawdownPctPoints[0] = 0;
  }

  RecordPass total;
  total.Begin(all, work.results.data(), work.pcts.data(), positionDates);
  statspass::DrawdownTracker drawdowns;
  drawdowns.Begin(startEquity, positionDates);
  DirectionPass longs, shorts;
  if (directions) {
    longs.record.Begin(a.m_statsLong, work.longResults.data(), work.longPcts.data(), withDates);
    shorts.record.Begin(a.m_statsShort, work.shortResults.data(), work.shortPcts.data(), withDates);
    longs.drawdowns.Begin(startEquity, withDates);
    shorts.drawdowns.Begin(startEquity, withDates);
    longs.equity = startEquity;
    shorts.equity = startEquity;
  }

  const double pointValueFactor = a.m_vehicle == 0 ? a.m_pointValue : 1.0;
  double highest = startEquity;
  double lowest = startEquity;
  double riskSum = 0, riskPctSum = 0;
  double rSum = 0, rWinSum = 0, rLossSum = 0;
  double marginSum = 0, marginPctSum = 0, leverageSum = 0;
  const OleDate noDate = OleDate::null();

  for (int i = 0; i < n; ++i) {
    const std::size_t ui = static_cast<std::size_t>(i);
    const PositionTrade trade = positionFacts(i);
    const int type = trade.type;
    const int direction = trade.direction;
    const std::int32_t size = sizes[ui];
    const bool sized = size != 0;
    const bool regular = type == kTradeRegular;
    const bool flow = type == kTradeAmountAddWithdraw || type == kTradePercentAddWithdraw;
    const double pl = netProfitLoss[ui];
    const double before = equity[i];
    const double after = equity[i + 1];
    const double pct = std::fabs(before) > 0 ? pl * 100 / before : 0;
    const OleDate entryDate = positionDates ? entryDateOf(i) : noDate;
    const OleDate exitDate = positionDates ? exitDateOf(i) : noDate;

    if (sized && !resultsOnly) {
      // Risk, margin and leverage read no equity beyond the points of the last pass.
      const double base = i < m_pointCount ? before : 0;
      const double risk = std::fabs(netRisk[ui]);
      riskSum += risk;
      if (base > 0) riskPctSum += risk * 100 / base;
      if (risk > 0) {
        const double r = pl / risk;
        rMultiples[total.count] = r;
        rSum += r;
        if (pl > 0)
          rWinSum += r;
        else if (pl <= 0)
          rLossSum += std::fabs(r);
      }
      const double margin = marginInUse[ui];
      marginSum += margin;
      if (base > 0) {
        const double marginPct = margin * 100 / base;
        marginPctSum += marginPct;
        if (marginPct > all.m_maxMarginPct) {
          all.m_maxMarginPct = marginPct;
          all.m_maxMarginValue = margin;
          all.m_maxMarginDate = withDates ? exitDate : exitDateOf(i);
        }
        const double price = std::fabs(trade.entryPrice);
        leverageSum += price * size * pointValueFactor / base;
      }
    }

    if (regular) ++all.m_totalTrades;
    if (directions && regular) {
      if (direction > 0)
        ++a.m_statsLong.m_totalTrades;
      else if (direction < 0)
        ++a.m_statsShort.m_totalTrades;
    }
    if (flow) {
      if (pl > 0)
        all.m_additions += pl;
      else if (pl < 0)
        all.m_withdrawals += pl;
      drawdowns.AddFlow(pl);
    }

    if (!flow) {
      if (pl > 0)
        all.m_grossProfit += pl;
      else if (pl <= 0)
        all.m_grossLoss += pl;
    }
    // The trade's length, worked out once for the all-trades record and its direction's.
    OleSpan lengthValue;
    const OleSpan* length = nullptr;
    if (sized && positionDates && entryDate.isValid() && exitDate.isValid()) {
      lengthValue = exitDate - entryDate;
      length = &lengthValue;
    }
    if (sized) total.AddSized(size, pl, pct, length);

    highest = std::max(highest, after);
    lowest = std::min(lowest, after);

    double dd = 0, ddPct = 0;
    drawdowns.Step(all, i, after, sized, entryDate, exitDate, dd, ddPct);
    if (pointArrays) {
      drawdownPoints[ui + 1] = dd;
      drawdownPctPoints[ui + 1] = ddPct;
    }

    if (periods && (sized || !regular)) work.periods.Step(i, flow, exitDate);

    if (directions && sized && direction != 0) {
      DirectionPass& d = direction > 0 ? longs : shorts;
      PerfStats& record = *d.record.s;
      record.m_hasTrades = 1;
      d.equity += pl;
      if (pl > 0)
        record.m_grossProfit += pl;
      else if (pl <= 0)
        record.m_grossLoss += pl;
      d.record.AddSized(size, pl, pct, length);
      double ignored = 0, ignoredPct = 0;
      d.drawdowns.Step(record, i, d.equity, true, entryDate, exitDate, ignored, ignoredPct);
    }
  }

  // Episodes still open close at the end of the range.
  drawdowns.Finish(all, rangeEnd);
  if (directions) {
    longs.drawdowns.Finish(a.m_statsLong, rangeEnd);
    shorts.drawdowns.Finish(a.m_statsShort, rangeEnd);
  }
  if (periods) {
    if (!work.periods.Held()) redoPeriods();
    work.periods.Finish(all, equity, netProfitLoss, sizes, rangeEnd, startEquity,
                        work.monthlyReturns);
  }

  // Final formulas of the all-trades record.
  const int k = total.count;
  if (k > 0) {
    all.m_averageRisk = riskSum / k;
    all.m_averageRiskPct = riskPctSum / k;
    all.m_averageMargin = marginSum / k;
    all.m_averageMarginPct = marginPctSum / k;
    all.m_averageLeverage = leverageSum / k;
    all.m_averageRMultiple = rSum / k;
    // rSum is the sum of the R-multiples in order; the zeros of the trades without a risk
    // between them add nothing to it.
    if (!resultsOnly && k >= 2) all.m_rMultipleStdDev = DeviationAbout(work.rMultiples.data(), k, rSum / k);
  }
  if (all.m_winCount > 0) all.m_averageRMultipleWins = rWinSum / all.m_winCount;
  if (all.m_lossCount > 0) all.m_averageRMultipleLosses = rLossSum / all.m_lossCount;
  drawdowns.FinalAverages(all);
  all.m_highestEquity = highest;
  all.m_lowestEquity = lowest;
  all.m_finalEquity = equity[n];
  total.Finish(startEquity);
  if (!resultsOnly) all.m_riskOfRuin = CalcRiskOfRuin();

  if (withDates) {
    const double net = all.m_netProfit;
    if (all.m_years > 0) all.m_averageAnnualProfit = net / all.m_years;
    if (all.m_months > 0) all.m_averageMonthlyProfit = net / all.m_months;
    if (all.m_weeks > 0) all.m_averageWeeklyProfit = net / all.m_weeks;
    if (all.m_days > 0) all.m_averageDailyProfit = net / all.m_days;
    if (net > 0 && startEquity > 0) {
      const double growth = (net + startEquity) / startEquity;
      const auto compound = [growth](double periodsCount) {
        return (std::pow(growth, 1 / periodsCount) - 1) * 100;
      };
      if (all.m_years > 0) all.m_annualCompoundReturn = compound(all.m_years);
      if (all.m_months > 0) all.m_monthlyCompoundReturn = compound(all.m_months);
      if (all.m_weeks > 0) all.m_weeklyCompoundReturn = compound(all.m_weeks);
      if (all.m_days > 0) all.m_dailyCompoundReturn = compound(all.m_days);
    }
  }

  if (directions) {
    for (DirectionPass* d : {&longs, &shorts}) {
      d->drawdowns.FinalAverages(*d->record.s);
      d->record.Finish(startEquity);
    }
  }
}
