#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace vell {

// The user defaults: settings, onboarding progress and one-time migration
// flags, stored with QSettings (organisation "VellDesk"). A value is looked
// up in three layers, first hit wins:
//   1. the launch arguments: "-key value" pairs on the command line override a
//      stored value for this run only and are never written back;
//   2. the stored values;
//   3. the registered defaults (registerDefaults), kept in memory only.
// Thread-safe: every method may be called from any thread.
class Defaults final {
public:
    // The shared instance over the user's settings file, with this process's
    // command line as the argument layer.
    static Defaults& standard();

    // Over the settings file at `settingsFilePath`, with `arguments` (a full
    // argv, program name first) as the argument layer. Used by tests.
    Defaults(const QString& settingsFilePath, const QStringList& arguments);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The value of the first layer that has the key; invalid when none has it.
    QVariant value(const QString& key) const;
    // True when the settings file itself holds the key (registered defaults and
    // launch arguments do not count).
    bool hasStoredObject(const QString& key) const;

    // Registered values answer only where nothing is stored or passed; a later
    // registration of a key replaces an earlier one.
    void registerDefaults(const QVariantMap& values);

    // Typed reads. Absent keys give false, 0 and 0.0. Stored and passed values
    // are converted: "true", "YES" and "1" are true; numeric text is a number.
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    // nullopt when no layer has the key.
    std::optional<QString> stringValue(const QString& key) const;
    // nullopt when no layer has the key; a single text is a one-element list,
    // and a passed "(a, b)" is the list a, b.
    std::optional<QStringList> stringList(const QString& key) const;

    // Stores a value and writes the file. An invalid value removes the key.
    void setValue(const QString& key, const QVariant& value);
    // Removes a stored value (registered and passed values stay).
    void remove(const QString& key);
    // The keys the settings file holds.
    QStringList storedKeys() const;
    // Writes pending changes to disk.
    void sync();
    // While held, setValue and remove change what every read sees at once but
    // leave the file as it is; releaseWrites writes what they changed in one
    // go. Start-up holds them until its first frame is on screen, saving a
    // locked write of the file for each value it derives on the way there.
    void holdWrites();
    void releaseWrites();

    // The argument layer made from an argv: each "-key value" pair, program
    // name skipped; "--long" options and a trailing key without value are ignored.
    static QVariantMap argumentOverlay(const QStringList& arguments);

private:
    QVariant lookupLocked(const QString& key) const;
    // After a change to the settings: writes the file, unless writes are held.
    void writeLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_arguments;
    QVariantMap m_registered;
    bool m_writesHeld = false;
    bool m_changedWhileHeld = false;
    // Set once this run changed a value.
    bool m_changed = false;
    // The settings folder when it is not to be written (its owner made it
    // read-only): changes then last for this run, and the first is announced.
    QString m_unwritableFolder;
};

} // namespace vell
