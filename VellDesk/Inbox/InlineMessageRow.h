#pragma once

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
        const QString& systemImage, const QString& message, const QColor& color, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    // The symbol's and the text's colour (the look in effect may change it).
    void setColor(const QColor& color);
    QToolButton* dismissButton() const { return m_dismiss; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_dismiss = nullptr;
    QString m_systemImage;
    QColor m_color;
};

} // namespace vell
