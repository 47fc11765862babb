#pragma once

#include "Design/DesignSystem.h"

#include <QDBusVariant>
#include <QObject>

namespace vell {

// The desktop's light/dark preference from the XDG settings portal
// ("org.freedesktop.appearance" "color-scheme"), read once and followed.
// Without a portal there is no preference.
class PortalColorScheme final : public QObject {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject* parent = nullptr);
    void start();
    // 1 prefers dark, 2 prefers light, anything else no preference.
    static std::optional<ColorScheme> fromPortalValue(uint value);

Q_SIGNALS:
    void schemeChanged(std::optional<vell::ColorScheme> scheme);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

} // namespace vell
