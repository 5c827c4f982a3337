/*
 * Registers a view with its document from construction to destruction; the default update repaints
 * it.
 */
#include "framework/view.h"

View::View(Document* document, QWidget* parent) : QWidget(parent), m_document(document) {
  setFocusPolicy(Qt::StrongFocus);
  if (m_document) m_document->addView(this);
}

View::~View() {
  if (m_document) m_document->removeView(this);
}

void View::onUpdate(View*, int) { update(); }
