#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace vell {

// The shared controls. Each takes its look from the application style sheet
// (its "vellRole"), so it follows theme and accent changes by itself.

// A text field: input font, 12 pt padding, surface fill, 8 pt corners, a
// 1.5 pt accent border while focused and 1 pt border otherwise.
class VellTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit VellTextField(QWidget* parent = nullptr);
    bool isActive() const { return hasFocus(); }
};

// The primary button: white label on the accent, 24 × 12 pt padding, 8 pt
// corners; a "disabled look" shows the accent at 40 %; pressing dims it to 80 %.
class VellPrimaryButton final : public QPushButton {
    Q_OBJECT
public:
    explicit VellPrimaryButton(const QString& text = {}, QWidget* parent = nullptr);
    // Only the look; a caller that needs the button inert also disables it.
    void setDisabledLook(bool disabled);
    bool hasDisabledLook() const { return m_disabledLook; }

private:
    bool m_disabledLook = false;
};

// A label-only button in the accent colour; 60 % while pressed.
class VellGhostButton final : public QPushButton {
    Q_OBJECT
public:
    explicit VellGhostButton(const QString& text = {}, QWidget* parent = nullptr);
    // The label, which in a column narrower than it ends in "…" (the whole
    // label then shows as the tooltip) instead of widening the column.
    void setFittedText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The button's width beside its label's.
    int chromeWidth() const;
    void fitText();
    std::optional<QString> m_fittedText;
};

// A section header: upper-case caption, tertiary colour, 1.2 pt tracking.
class VellSectionHeader final : public QLabel {
    Q_OBJECT
public:
    explicit VellSectionHeader(const QString& text = {}, QWidget* parent = nullptr);
    void setHeaderText(const QString& text);
};

// A hairline in the palette's border colour across the full width (or,
// vertical, the full height).
class VellDivider final : public QFrame {
    Q_OBJECT
public:
    explicit VellDivider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
};

} // namespace vell
