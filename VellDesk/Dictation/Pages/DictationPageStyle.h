#pragma once

#include "UI/PlainLabel.h"

#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace vell::dictationui {

// A label that shows its text as plain text, named for tests.
using ui::plainLabel;
// The hidden notice that a page's store file could not be read: red,
// wrapped, selectable (it names the folder where the file was kept).
QLabel* unreadableFileNotice(const QString& name, QWidget* parent);
// A thin horizontal line between the parts of a page.
QFrame* divider(QWidget* parent);

} // namespace vell::dictationui
