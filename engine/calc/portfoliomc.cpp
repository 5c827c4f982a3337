// Monte Carlo analysis of a portfolio: the adapter that lets the generic run copy and re-run a
// whole portfolio, the start on a driver thread, and what a run leaves in the combined system.
#include <algorithm>
#include <exception>
#include <memory>

#include "engine/calc/portfolio.h"

namespace {


class PortfolioCopy final : public MonteCarloCopy {
 public:
  explicit PortfolioCopy(const Portfolio& master)
      : m_mode(master.m_combined.m_analysis.m_mcMode),
        m_predictCount(master.m_combined.m_analysis.m_mcPredictTrades) {
    m_portfolio.CopyFrom(master);
    // No result of the run reads the long and short records, the period tables, any figure of
    // the combined record that is not one of the results, or the members' own statistics: the
    // passes leave them out (a busy portfolio's pass does not work out its members' records).
    // The copy is private, so being busy keeps nobody else out.
    m_portfolio.m_combined.LeaveOutOfStats(StatsLeftOut::kAllButMonteCarloResults);
    m_portfolio.m_combined.Control().busy = 1;
    for (MarketSystem& member : m_portfolio.m_members)
      member.LeaveOutOfStats(StatsLeftOut::kDirectionsAndPeriods);
    // The prediction mode finds each member's predicted trades through the order maps of a
    // pass; the pass over the master's order gives them.
    int code = 0;
    m_portfolio.CalcEquity(code);
    m_masterOrderMember = m_portfolio.m_portOrderMember;
    m_masterOrderIndex = m_portfolio.m_portOrderIndex;
    for (const MarketSystem& member : m_portfolio.m_members) m_masterOrders.push_back(member.m_sequence.m_order);
  }

  void Randomize(platform::RandomSource& rng) override {
    // Every iteration starts again from the master's orders and order maps, so that it depends
    // only on its own generator, whichever worker runs it and whatever ran before.
    for (std::size_t m = 0; m < m_masterOrders.size(); ++m) {
      std::vector<std::int32_t>& order = m_portfolio.m_members[m].m_sequence.m_order;
      std::copy(m_masterOrders[m].begin(), m_masterOrders[m].end(), order.begin());
    }
    if (m_mode != 0) {
      m_portfolio.m_portOrderMember = m_masterOrderMember;
      m_portfolio.m_portOrderIndex = m_masterOrderIndex;
    }
    m_portfolio.RandomizeTrades(m_mode, m_predictCount, rng);
  }

  void RunPass() override {
    int code = 0;
    m_portfolio.CalcEquity(code);  // a pass that stops early still leaves a full curve
  }

  MonteCarloPassView Results() const override {
    const MarketSystem& c = m_portfolio.m_combined;
    MonteCarloPassView view;
    view.equity = c.Curve().equity.data();
    view.equityCount =
        static_cast<std::int32_t>(std::min<std::size_t>(std::max(0, c.Curve().pointCount), c.Curve().equity.size()));
    view.sizes = c.Curve().sizes.data();
    view.sizeCount = static_cast<std::int32_t>(
        std::min<std::size_t>(std::max(0, c.m_sequence.m_orderLength), c.Curve().sizes.size()));
    view.stats = &c.m_analysis.m_statsAll;
    return view;
  }

 private:
  Portfolio m_portfolio;
  int m_mode;
  int m_predictCount;
  std::vector<std::vector<std::int32_t>> m_masterOrders;
  std::vector<std::int32_t> m_masterOrderMember;
  std::vector<std::int32_t> m_masterOrderIndex;
};

class PortfolioSubject final : public MonteCarloSubject {
 public:
  explicit PortfolioSubject(const Portfolio& master) : m_master(master) {}

  int PositionCount() const override { return std::max(0, m_master.m_combined.m_sequence.m_orderLength); }

  std::uint64_t CopyBytes() const override {
    // A copy holds a copy of every member and of the combined system (each as a market system's
    // copy holds it) and the portfolio pass's own scratch.
    std::uint64_t bytes = sizeof(PortfolioCopy);
    bytes += MakeMarketSystemSubject(m_master.m_combined)->CopyBytes();
    for (const MarketSystem& member : m_master.m_members) bytes += MakeMarketSystemSubject(member)->CopyBytes();
    const std::uint64_t n = static_cast<std::uint64_t>(PositionCount());
    // Seven per-position scratch arrays, two order maps and their master copies, the event list.
    bytes += n * (5 * sizeof(double) + 2 * sizeof(std::int32_t) + sizeof(platform::OleDate));
    bytes += n * 4 * sizeof(std::int32_t);
    bytes += 2 * n * (sizeof(TradeEvent) + 2 * sizeof(double));
    return bytes + bytes / 4;
  }

  std::unique_ptr<MonteCarloCopy> MakeCopy() const override { return std::make_unique<PortfolioCopy>(m_master); }

 private:
  const Portfolio& m_master;
};

void Fail(Portfolio& portfolio) {
  portfolio.m_combined.Control().cancel = 1;
  portfolio.m_mcError = MonteCarloError::Failed;
}

// The start steps that must happen before the caller can see the run: a cancel raised after
// the start returns belongs to this run. The results it replaces are kept aside for a Cancel.
PreviousMonteCarloCurves PrepareRun(Portfolio& portfolio) {
  portfolio.m_combined.Control().cancel = 0;
  portfolio.m_combined.Control().mcIterationsDone = 0;
  portfolio.m_combined.Control().mcIterationPartsDone = 0;
  portfolio.m_mcError = MonteCarloError::None;
  return TakeMonteCarloCurves(portfolio.m_combined);
}

MonteCarloOutcome RunPrepared(Portfolio& portfolio, const MonteCarloOptions& options,
                              PreviousMonteCarloCurves&& previous) {
  MonteCarloOutcome outcome;
  {
    PortfolioSubject subject(portfolio);
    MonteCarloOptions counted = options;
    if (!counted.iterationsDone) counted.iterationsDone = &portfolio.m_combined.Control().mcIterationsDone;
    if (!counted.partsDone) counted.partsDone = &portfolio.m_combined.Control().mcIterationPartsDone;
    MonteCarloRun run(subject, MonteCarloSettingsOf(portfolio.m_combined), portfolio.m_combined.Control().cancel,
                      counted);
    outcome = run.Execute();
  }
  KeepMonteCarloOutcome(outcome, portfolio.m_combined, &portfolio.m_mcError, std::move(previous));
  return outcome;
}

}  // namespace

std::unique_ptr<MonteCarloSubject> MakePortfolioSubject(const Portfolio& master) {
  return std::make_unique<PortfolioSubject>(master);
}

MonteCarloOutcome RunPortMonteCarlo(Portfolio& portfolio, const MonteCarloOptions& options) {
  PreviousMonteCarloCurves previous = PrepareRun(portfolio);
  try {
    return RunPrepared(portfolio, options, std::move(previous));
  } catch (const std::exception& e) {
    Fail(portfolio);
    MonteCarloOutcome outcome;
    outcome.error = e.what();
    return outcome;
  }
}

void StartPortMonteCarlo(Portfolio& portfolio, const MonteCarloOptions& options) {
  portfolio.m_mcDoneEvent.reset();
  auto previous = std::make_shared<PreviousMonteCarloCurves>(PrepareRun(portfolio));
  portfolio.m_combined.Control().mcRunning = 1;
  StartMonteCarloDriver(
      portfolio.m_mcDoneEvent,
      [&portfolio, options, previous] {
        try {
          RunPrepared(portfolio, options, std::move(*previous));
        } catch (...) {
          Fail(portfolio);
        }
        portfolio.m_combined.Control().mcRunning = 0;
      },
      [&portfolio] {
        Fail(portfolio);
        portfolio.m_combined.Control().mcRunning = 0;
      });
}
