#include "framework/propertysheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/helpwindow.h"

void PropertyPage::open() {
  if (m_opened) return;
  build();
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
    QWidget* page = m_tabs->currentWidget();
    ShowHelpFor(page ? page : this);
  });
  connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
    if (isVisible()) openCurrent();
  });
}

void PropertySheet::addPage(PropertyPage* page) {
  m_pages.push_back(page);
  m_tabs->addTab(page, page->title());
}

void PropertySheet::setStartPage(int index) {
  if (m_pages.empty()) return;
  m_tabs->setCurrentIndex(std::clamp(index, 0, pageCount() - 1));
}

int PropertySheet::currentPage() const { return m_tabs->currentIndex(); }

void PropertySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  openCurrent();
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
