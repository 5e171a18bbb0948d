#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The private defaults of one process (a domain such as "com.tarnoly.UserAgent"), kept by QSettings as a
// property list in the user's configuration folder ("~/.config/Tarnoly/<domain>.plist").
class OSKUserDefaults
{
public:
    explicit OSKUserDefaults(const QString &domain);

    // The defaults of the running program: its bundle identifier, else its process name.
    static OSKUserDefaults &standardUserDefaults();

    QString domain() const { return _domain; }
    QVariant objectForKey(const QString &key) const;
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    // Writes pending changes; false when the store could not be written.
    bool synchronize();
    QString filePath() const;

private:
    QString _domain;
    std::unique_ptr<QSettings> _settings;
};
