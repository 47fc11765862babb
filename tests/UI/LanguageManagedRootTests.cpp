#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/LanguageManagedRoot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vell::LanguageManager;
using vell::SupportedLanguage;

TEST(LanguageManagedRoot, PassesTheLocaleDown)
{
    QTemporaryDir dir;
    vell::Defaults defaults(dir.filePath(QStringLiteral("VellDesk.conf")), QStringList { QStringLiteral("velldesk") });
    LanguageManager manager(defaults, QStringLiteral("global"));
    auto* content = new QLabel;
    vell::LanguageManagedRoot root(content, &manager);
    EXPECT_EQ(content->locale().language(), QLocale::English);
    manager.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(content->locale().language(), QLocale::Russian);
    EXPECT_EQ(&root.manager(), &manager);
}

// Content made in an empty root (so that it is styled once, where it will
// stay) is put in without moving and follows the language; the root holds
// one content, the first it is given.
TEST(LanguageManagedRoot, TakesContentMadeInIt)
{
    QTemporaryDir dir;
    vell::Defaults defaults(dir.filePath(QStringLiteral("VellDesk.conf")), QStringList { QStringLiteral("velldesk") });
    LanguageManager manager(defaults, QStringLiteral("global"));
    vell::LanguageManagedRoot root(nullptr, &manager);
    EXPECT_EQ(root.content(), nullptr);
    auto* content = new QLabel(&root);
    root.setContent(content);
    EXPECT_EQ(root.content(), content);
    EXPECT_EQ(content->parentWidget(), &root);
    manager.setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(content->locale().language(), QLocale::Russian);
    auto second = std::make_unique<QLabel>();
    root.setContent(second.get());
    EXPECT_EQ(root.content(), content);
    EXPECT_EQ(second->parentWidget(), nullptr);
}

// A label that re-reads its text on LanguageChange, as the views do.
class RetranslatedLabel final : public QLabel {
public:
    RetranslatedLabel() { retranslate(); }
    int changes = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            retranslate();
        }
    }

private:
    void retranslate() { setText(QCoreApplication::translate("CompanionText", "just now")); }
};

// A manager let into the application switches every widget's texts before
// it announces the change, both ways, and takes its catalogue along when it goes.
TEST(LanguageManagedRoot, AnInstalledChoiceRetranslatesWidgetsBeforeItIsAnnounced)
{
    QTemporaryDir dir;
    vell::Defaults defaults(dir.filePath(QStringLiteral("VellDesk.conf")), QStringList { QStringLiteral("velldesk") });
    auto manager = std::make_unique<LanguageManager>(defaults, QStringLiteral("global"));
    manager->installInApplication();
    RetranslatedLabel parent;
    auto* child = new RetranslatedLabel;
    child->setParent(&parent);
    EXPECT_EQ(child->text(), QStringLiteral("just now"));
    QStringList announced;
    QObject::connect(manager.get(), &LanguageManager::currentChanged, [&] { announced << child->text(); });

    manager->setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(child->text(), QStringLiteral("только что"));
    manager->setLanguage(SupportedLanguage::english);
    EXPECT_EQ(parent.text(), QStringLiteral("just now"));
    EXPECT_EQ(announced, (QStringList { QStringLiteral("только что"), QStringLiteral("just now") }));
    EXPECT_EQ(child->changes, 2);

    manager->setLanguage(SupportedLanguage::russian);
    manager.reset();
    EXPECT_EQ(QCoreApplication::translate("CompanionText", "just now"), QStringLiteral("just now"));
}

} // namespace
