#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <functional>

class QLabel;

namespace vell {

// One tile of the inbox's create actions: a tinted icon, a title and one
// explanatory line; the whole tile is the button. Its texts come from the
// screen, already in the interface language.
class InboxCreateAction final : public QPushButton {
    Q_OBJECT

public:
    InboxCreateAction(QString systemImage, const QColor& accent, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setAccent(const QColor& accent);
    QString title() const;
    QString subtitle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    QColor m_accent;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};

} // namespace vell
