#pragma once

#include <QWidget>

class QLabel;

namespace vell {

// A busy indicator with its label, centred in the space it is given: the
// loading state of the recording detail page and of search.
class LibraryLoadingView final : public QWidget {
    Q_OBJECT
public:
    // The label is named after the view, with "-text" appended.
    LibraryLoadingView(const QString& objectName, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label = nullptr;
};

} // namespace vell
