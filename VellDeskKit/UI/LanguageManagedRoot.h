#pragma once

#include <QPointer>
#include <QWidget>

namespace vell {

class LanguageManager;

// Holds a window's content and keeps its locale on the language manager's
// rule: the content gets QEvent::LocaleChange (and its widgets the new
// QWidget::locale()) whenever the choice changes.
class LanguageManagedRoot final : public QWidget {
    Q_OBJECT

public:
    // `manager` defaults to LanguageManager::shared(). Takes ownership of `content`.
    explicit LanguageManagedRoot(QWidget* content, LanguageManager* manager = nullptr, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Puts `content` in, in place of none; made as a child of this root, it
    // is not moved (and styled again) on the way in.
    void setContent(QWidget* content);
    LanguageManager& manager() const { return *m_manager; }

private:
    void applyLocale();

    LanguageManager* m_manager;
    QPointer<QWidget> m_content;
};

} // namespace vell
