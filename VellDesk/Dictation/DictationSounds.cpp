/*
 * Plays named cues from the application's resources, keeping one effect per name for reuse; an
 * unknown name or a failed effect ends play() without a sound.
 */
#include "Dictation/DictationSounds.h"

#include <QSoundEffect>
#include <QUrl>

namespace vell {

DictationSounds::DictationSounds(QObject* parent)
    : QObject(parent)
{
}

DictationSounds::~DictationSounds() = default;

QString DictationSounds::resourceFor(const QString& name)
{
    if (name == QLatin1String("Morse") || name == QLatin1String("Pop"))
        return QStringLiteral(":/velldesk/sounds/%1.wav").arg(name);
    return {};
}

void DictationSounds::play(const QString& name)
{
    const QString resource = resourceFor(name);
    if (resource.isEmpty())
        return;
    // A new name inserts a null pointer, and the reference lets the effect made below land in the
    // map directly.
    QSoundEffect*& effect = m_effects[name];
    if (!effect) {
        // Loaded once and kept: the next play starts without decoding again.
        effect = new QSoundEffect(this);
        // The resource path already starts with a colon, so ":/velldesk/sounds/Pop.wav" becomes
        // "qrc:/velldesk/sounds/Pop.wav".
        effect->setSource(QUrl(QStringLiteral("qrc") + resource));
        effect->setVolume(0.6F);
    }
    if (effect->status() == QSoundEffect::Error)
        return;
    effect->play();
}

} // namespace vell
