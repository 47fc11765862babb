#pragma once

#include <QWidget>

class QPushButton;

namespace vell {

class EmptyStateView;

// The whole page when a recording failed to load: the title, the error and a
// retry button, centred. Every text is shown as given.
class RecordingDetailLoadErrorView final : public QWidget {
    Q_OBJECT

public:
    explicit RecordingDetailLoadErrorView(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& message, const QString& retryTitle);
    EmptyStateView* state() const { return m_state; }
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    EmptyStateView* m_state;
    QPushButton* m_retry;
};

} // namespace vell
