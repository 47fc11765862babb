#include "Shell/ApplicationStyle.h"

#include "UI/SymbolIcons.h"

#include <QStyleFactory>

namespace vell {

ApplicationStyle::ApplicationStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QIcon ApplicationStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
        return symbols::icon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton:
        return symbols::icon(QStringLiteral("chevron.down"));
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

} // namespace vell
