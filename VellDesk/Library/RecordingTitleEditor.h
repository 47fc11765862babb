#pragma once

#include <QLineEdit>

namespace vell {

// The in-place title editor of the detail page. Escape is handled here and
// goes no further; losing the keyboard focus is reported.
class RecordingTitleEditor final : public QLineEdit {
    Q_OBJECT

public:
    explicit RecordingTitleEditor(QWidget* parent = nullptr);

Q_SIGNALS:
    void escapePressed();
    void focusLost();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace vell
