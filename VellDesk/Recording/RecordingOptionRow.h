#pragma once

#include <QPushButton>
#include <QString>

class QLabel;

namespace vell {

// One option of the new-recording page: its symbol, a title over a subtitle,
// and the key equivalent at the end; the whole row is the button, filled
// while the pointer is over it. The texts wrap to the row's width, and the
// row grows as tall as they need.
class RecordingOptionRow final : public QPushButton {
    Q_OBJECT

public:
    RecordingOptionRow(const QString& symbol, bool isPrimary, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle, const QString& shortcut);
    // The width the key equivalent takes: rows standing together are given
    // the widest, so their texts line up.
    int shortcutWidth() const;
    void setShortcutWidth(int width);
    // Colours the symbol and texts from the palette, and the fill from the hover state.
    void restyle();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_isPrimary;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_shortcut = nullptr;
};

} // namespace vell
