#pragma once

#include "Design/DesignSystem.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace vell {

// A one-line message with its mark and a close control, on a faint panel.
// The message is plain text (it may come from the service).
class InlineMessageRow final : public QWidget {
    Q_OBJECT

public:
    InlineMessageRow(
        const QString& systemImage, const QString& message, design::TextTone tone, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    QToolButton* dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_dismiss = nullptr;
    QString m_systemImage;
    design::TextTone m_tone = design::TextTone::primary;
};

} // namespace vell
