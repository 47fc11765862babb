/*
 * Gives a wrapper widget the language manager's locale, which its children inherit, on
 * construction and again on each currentChanged signal.
 */
#include "UI/LanguageManagedRoot.h"

#include "Foundation/Text/LanguageManager.h"

#include <QVBoxLayout>

namespace vell {

LanguageManagedRoot::LanguageManagedRoot(QWidget* content, LanguageManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager ? manager : &LanguageManager::shared())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContent(content);
    applyLocale();
    connect(m_manager, &LanguageManager::currentChanged, this, &LanguageManagedRoot::applyLocale);
}

void LanguageManagedRoot::setContent(QWidget* content)
{
    // While the current content is alive, a second widget is ignored and stays with its caller.
    if (!content || m_content)
        return;
    m_content = content;
    layout()->addWidget(content);
}

void LanguageManagedRoot::applyLocale()
{
    setLocale(m_manager->locale());
}

} // namespace vell
