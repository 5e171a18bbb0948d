#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

// What the window shows against what it last read: whether it holds changes the user has not applied,
// whether the preferences file changed under it since, and the two questions that follow from these.
class TLUnappliedChanges
{
public:
    using Localizer = std::function<QString(const QString &)>;
    enum class CloseAnswer { Apply, Discard, Cancel };
    enum class OutsideChangeAnswer { Reload, Overwrite, Cancel };

    // The revision of the file at the path: a digest of its bytes, empty when there is no file.
    static QByteArray fileRevision(const QString &path);

    // What the window showed right after reading, and the file's revision taken before that read.
    void setRead(const QVariantMap &shown, const QByteArray &revision);
    bool differsFrom(const QVariantMap &shown) const { return shown != _shownAfterRead; }
    bool fileChangedSinceRead(const QString &path) const { return fileRevision(path) != _revision; }

    static CloseAnswer askBeforeClosing(QWidget *window, const Localizer &localized);
    static OutsideChangeAnswer askAboutOutsideChange(QWidget *window, const Localizer &localized);

private:
    QVariantMap _shownAfterRead;
    QByteArray _revision;
};
