#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vell::ui {

// A label that shows its text as it is, never as rich text: service and user
// texts may hold "<". `name` is its object name (the identifier lookups and
// the UI tests find it by), when given.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr, const QString& name = {});

} // namespace vell::ui
