#pragma once
// Messages the document windows post to the main window; they are handled after the current
// event, when the window that was focused or closed has settled.
#include <QEvent>

namespace posted {

enum Type {
  RefreshDocUi = QEvent::User + 101,  // refresh the panes that follow the active document
  CloseEquityTable,                   // market-system equity table
  ClosePortEquityTable,               // portfolio equity table
  ClosePerfResults,                   // market-system performance results
  ClosePortResults,                   // portfolio performance results
};

class Message : public QEvent {
 public:
  Message(posted::Type type, long long wParam = 0, long long lParam = 0)
      : QEvent(static_cast<QEvent::Type>(type)), wParam(wParam), lParam(lParam) {}
  long long wParam;
  long long lParam;
};

}  // namespace posted
