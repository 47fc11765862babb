#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace vell::test {

// `env` with the data, settings, cache and runtime folders moved under
// `base` (each made, 0700), so a launched application shares nothing with
// the user's own or with another run.
inline QProcessEnvironment withPrivateFolders(QProcessEnvironment env, const QDir& base)
{
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        const QString path = base.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), path);
    }
    return env;
}

} // namespace vell::test
