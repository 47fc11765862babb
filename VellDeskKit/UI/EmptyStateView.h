#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace vell {

// The empty state of a screen: an icon, a headline, an optional explanation
// and optional action buttons, centred in all the space it is given. Every
// text is shown as plain text (titles and descriptions may come from the
// service or the user). Children are named for tests:
// "content-unavailable-icon", "-title", "-description", "-actions".
class EmptyStateView final : public QWidget {
    Q_OBJECT

public:
    // `iconName` is a symbol name of the application's icons ("folder",
    // "magnifyingglass"); an unknown name shows no icon.
    EmptyStateView(const QString& title, const QString& iconName,
        const std::optional<QString>& description = std::nullopt, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    std::optional<QString> description() const;
    // nullopt removes the explanation.
    void setDescription(const std::optional<QString>& description);
    void setIcon(const QIcon& icon);
    void setIconName(const QString& iconName);
    // The symbol shown; empty for an icon given as such, or none.
    QString iconName() const { return m_iconName; }

    // Adds a button under the texts; connect to its clicked signal.
    QPushButton* addAction(const QString& text);

    static constexpr int kIconSize = 36;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    QWidget* m_actions;
    QHBoxLayout* m_actionsLayout;
    QIcon m_iconSource;
    QString m_iconName;
};

} // namespace vell
