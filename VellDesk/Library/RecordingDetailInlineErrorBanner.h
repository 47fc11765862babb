#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace vell {

// A one-row banner for an error while a recording is on screen, with a
// button that dismisses it. The message is shown as plain text and wraps.
class RecordingDetailInlineErrorBanner final : public QFrame {
    Q_OBJECT

public:
    explicit RecordingDetailInlineErrorBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;
    QToolButton* dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_icon;
    QLabel* m_message;
    QToolButton* m_dismiss;
};

} // namespace vell
