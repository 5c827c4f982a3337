#include "framework/propertysheet.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/helpwindow.h"
#include "framework/screenroom.h"

namespace {

// Holds a page in the tabs. It asks for the page's whole size, but it can be smaller, and the
// page then scrolls: on a screen too small for the largest page, OK and Cancel stay on it.
class PageScroller : public QScrollArea {
 public:
  explicit PageScroller(PropertyPage* page) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(page);
    // The tab pane shows through, as behind a page held directly.
    page->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
  }
  QSize sizeHint() const override { return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A page whose controls changed asks the sheet again for room.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
};

}  // namespace

void PropertyPage::create() {
  if (m_built) return;
  build();
  m_built = true;
}

void PropertyPage::open() {
  if (m_opened) return;
  create();
  opening();
  m_opened = true;
  DataExchange dx(DataExchange::Direction::Load);
  exchange(dx);
}

PropertySheet::PropertySheet(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("pages"));
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(m_buttons);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
  // Help tells about the page on show, which each page's topic has a section for.
  connect(m_buttons, &QDialogButtonBox::helpRequested, this, [this] {
    const int current = currentPage();
    ShowHelpFor(current >= 0 && current < pageCount() ? static_cast<QWidget*>(page(current)) : this);
  });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
    if (isVisible()) openCurrent();
  });
  // The tabs would step only when the keys reach them: a list box or a combo box takes the
  // Tab of Ctrl+Tab as a letter to look for, and the OK button never passes it on. As shortcuts
  // of the sheet they come first wherever the keys are. Ctrl+Shift+Tab arrives as a Backtab.
  auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this, [this] { stepPage(1); });
  auto* previous = new QShortcut(this);
  previous->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
  connect(previous, &QShortcut::activated, this, [this] { stepPage(-1); });
  for (QShortcut* keys : {next, previous}) keys->setContext(Qt::WidgetWithChildrenShortcut);
}

void PropertySheet::addPage(PropertyPage* page) {
  m_pages.push_back(page);
  m_tabs->addTab(new PageScroller(page), page->title());
}

void PropertySheet::setStartPage(int index) {
  if (m_pages.empty()) return;
  m_tabs->setCurrentIndex(std::clamp(index, 0, pageCount() - 1));
}

int PropertySheet::currentPage() const { return m_tabs->currentIndex(); }

void PropertySheet::setVisible(bool visible) {
  if (visible && !isVisible()) {
    // Every page is built before the window appears, so that the dialog places itself with
    // the size of its largest page and does not grow past the screen's edge later.
    for (PropertyPage* p : m_pages) p->create();
    if (QLayout* l = layout()) l->activate();
    fitToPages();
  }
  QDialog::setVisible(visible);
}

void PropertySheet::fitToPages() {
  const QPoint at = isVisible()       ? frameGeometry().center()
                    : parentWidget() ? parentWidget()->window()->frameGeometry().center()
                                     : QPoint();
  const QRect room = ScreenRoomAt(at);
  QSize wanted = size().expandedTo(sizeHint());
  if (!room.isEmpty()) wanted = wanted.boundedTo(room.size() - (frameGeometry().size() - size()));
  wanted = wanted.expandedTo(minimumSize());
  if (wanted != size()) resize(wanted);
  if (isVisible()) KeepWindowOnScreen(*this);
}

bool PropertySheet::event(QEvent* event) {
  const bool done = QDialog::event(event);
  // Loading a page can lengthen a caption: the sheet grows with it as far as the screen allows.
  if (event->type() == QEvent::LayoutRequest && isVisible()) fitToPages();
  return done;
}

void PropertySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  openCurrent();
  fitToPages();
  focusFirstControl();
}

void PropertySheet::focusFirstControl(bool evenWithinPage) {
  // The keys start on the first control of the page shown, in its tab order, so that the page
  // can be worked from the keyboard at once; left alone, they would start on the tab bar or
  // the buttons, with no control of the page marked. Taken as by Tab, an edit's text is
  // selected: what is typed replaces it.
  const int i = m_tabs->currentIndex();
  if (i < 0 || i >= pageCount()) return;
  PropertyPage* page = m_pages[static_cast<std::size_t>(i)];
  if (QWidget* focus = focusWidget(); !evenWithinPage && focus && page->isAncestorOf(focus)) return;
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
    if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void PropertySheet::stepPage(int step) {
  const int count = pageCount();
  if (count < 2) return;
  const int from = currentPage();
  for (int pass = 1; pass < count; ++pass) {
    const int page = ((from + pass * step) % count + count) % count;
    if (!m_tabs->isTabEnabled(page)) continue;
    // Left on the page, the keys would move to a control of the new page as no Tab moves them,
    // and an edit's text would stay unmarked.
    if (QWidget* keys = focusWidget()) keys->clearFocus();
    m_tabs->setCurrentIndex(page);
    break;
  }
  focusFirstControl(true);
}

void PropertySheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (isVisible()) KeepWindowOnScreen(*this);
}

void PropertySheet::openCurrent() {
  const int i = m_tabs->currentIndex();
  if (i >= 0 && i < pageCount()) m_pages[static_cast<std::size_t>(i)]->open();
}

void PropertySheet::accept() {
  const int active = currentPage();
  std::vector<int> order;
  if (active >= 0) order.push_back(active);
  for (int i = 0; i < pageCount(); ++i)
    if (i != active) order.push_back(i);
  for (int i : order) {
    PropertyPage* p = m_pages[static_cast<std::size_t>(i)];
    if (!p->opened()) continue;
    DataExchange dx(DataExchange::Direction::Save);
    p->exchange(dx);
    if (dx.failed()) {
      m_tabs->setCurrentIndex(i);
      if (QWidget* control = dx.failedControl()) control->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  m_activeAtOk = active;
  QDialog::accept();
}
