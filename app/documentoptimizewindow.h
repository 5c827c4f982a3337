#pragma once
// The optimisation window of one kind of analysis document, opened from one of its views: the
// run works on the document's system (a portfolio: its combined system), and the window knows
// the document and the view only while they live.
#include <QPointer>

#include <string>

#include "app/optimizesizingwindow.h"
#include "charts/viewcommands.h"
#include "engine/calc/marketsystem.h"

class CPortDoc;
class CPortView;
class CQVX3Doc;
class CQVX3View;

// The system an optimisation runs on: the document's own, or what the view shows of it (null
// before the view shows its document).
MarketSystem& OptimizedSystem(CQVX3Doc& document);
MarketSystem& OptimizedSystem(CPortDoc& document);
const MarketSystem* OptimizedSystem(const CQVX3View& view);
const MarketSystem* OptimizedSystem(const CPortView& view);

template <class Doc, class View>
class DocumentOptimizeWindow : public OptimizeSizingWindow {
 protected:
  DocumentOptimizeWindow(OptimizeWindowKind kind, Doc* document, View* view, const std::string& paramName)
      : OptimizeSizingWindow(kind, OptimizeSettingsFrom(OptimizedSystem(*document).m_analysis), document->title(),
                             paramName, view),
        m_doc(document),
        m_view(view) {}

  // The window's caption, from the document's chart title.
  QString caption(bool portfolio) const {
    auto& f = m_doc->m_chartFormat;
    const bool autoTitle = f.m_bAutoTitle != 0;
    const std::string chartTitle = autoTitle ? std::string() : f.GetTitle(OptimizedSystem(*m_doc).m_sequence);
    return QString::fromStdString(ResultsTitle("Optimize Position Sizing: ", autoTitle, chartTitle, portfolio));
  }

  Document* document() const override { return m_doc; }
  Analysis& analysis() override { return OptimizedSystem(*m_doc).m_analysis; }
  int tradeCount() const override { return m_doc ? OptimizedSystem(*m_doc).m_sequence.m_tradeCount : 0; }
  void setBusy(bool busy) override { OptimizedSystem(*m_doc).m_busy = busy ? 1 : 0; }
  bool busy() const override {
    if (m_doc && OptimizedSystem(*m_doc).m_busy.load() != 0) return true;
    const MarketSystem* shown = m_view ? OptimizedSystem(*m_view) : nullptr;
    return shown && shown->m_busy.load() != 0;
  }
  void requestCancel(bool keepBest) override {
    MarketSystem& system = OptimizedSystem(*m_doc);
    if (keepBest) system.m_cancelKeepBest = 1;
    system.m_cancel = 1;
  }
  void markOptimized() override { m_doc->Apply(m_doc->m_state.SizingOptimised()); }

  QPointer<Doc> m_doc;
  QPointer<View> m_view;
};
