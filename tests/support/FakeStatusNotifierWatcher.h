#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace vell::test {

// A small StatusNotifierWatcher, as a desktop's panel runs it, on the given
// bus: it says a tray host is present and records the items that register,
// so a tray icon can be seen to arrive without a real panel.
class FakeStatusNotifierWatcher final : public QObject {
    Q_OBJECT
public:
    explicit FakeStatusNotifierWatcher(QDBusConnection connection, QObject* parent = nullptr);
    ~FakeStatusNotifierWatcher() override;

    // False when the watcher's name or object could not be taken on the bus.
    bool isRegistered() const { return m_registered; }
    // Each registered item as "<bus name><object path>".
    QStringList items() const { return m_items; }

    void addItem(const QString& item);

Q_SIGNALS:
    void itemRegistered(const QString& item);

private:
    QDBusConnection m_connection;
    QStringList m_items;
    bool m_registered = false;
};

} // namespace vell::test
