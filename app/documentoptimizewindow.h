#pragma once
// The optimisation window of one kind of analysis document, opened from one of its views on the
// values the view's command read from the document. It is a run window, not a plain values
// dialog: the run works on the document's system (a portfolio: its combined system), so the
// window keeps the document, and the view, while they live. What it changes of the document goes
// through the document's operations: the settings of a run, then the optimum kept.
#include <QPointer>

#include <string>

#include "app/optimizesizingwindow.h"
#include "engine/calc/marketsystem.h"

class PortfolioDocument;
class PortfolioView;
class MarketSystemDocument;
class MarketSystemView;

// The system an optimisation runs on: the document's own, or what the view shows of it (null
// before the view shows its document).
MarketSystem& OptimizedSystem(MarketSystemDocument& document);
MarketSystem& OptimizedSystem(PortfolioDocument& document);
const MarketSystem* OptimizedSystem(const MarketSystemView& view);
const MarketSystem* OptimizedSystem(const PortfolioView& view);

// What the window of a document opens on.
OptimizeWindowValues OptimizeValuesOf(MarketSystemDocument& document);
OptimizeWindowValues OptimizeValuesOf(PortfolioDocument& document);

template <class Doc, class View>
class DocumentOptimizeWindow : public OptimizeSizingWindow {
 protected:
  DocumentOptimizeWindow(OptimizeWindowKind kind, const OptimizeWindowValues& values, Doc* document, View* view)
      : OptimizeSizingWindow(kind, values, view), m_doc(document), m_view(view) {}

  Document* document() const override { return m_doc; }
  void storeSettings(const OptimizeSettings& settings) override {
    m_doc->Apply(m_doc->m_state.ApplyOptimizeSettings(settings));
  }
  void setBusy(bool busy) override { OptimizedSystem(*m_doc).Control().busy = busy ? 1 : 0; }
  bool busy() const override {
    if (m_doc && OptimizedSystem(*m_doc).Control().busy.load() != 0) return true;
    const MarketSystem* shown = m_view ? OptimizedSystem(*m_view) : nullptr;
    return shown && shown->Control().busy.load() != 0;
  }
  void requestCancel(bool keepBest) override {
    MarketSystem& system = OptimizedSystem(*m_doc);
    if (keepBest) system.Control().cancelKeepBest = 1;
    system.Control().cancel = 1;
  }
  void markOptimized() override { m_doc->Apply(m_doc->m_state.SizingOptimised()); }

  QPointer<Doc> m_doc;
  QPointer<View> m_view;
};
