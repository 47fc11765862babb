#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/LanguageManagedRoot.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
