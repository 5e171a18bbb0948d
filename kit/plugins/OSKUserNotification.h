#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// A notification shown to the user in the desktop's notification area: its identifier, its title, its
// informative text, the title of its one action button (no button when empty), and who sends it.
class OSKUserNotification
{
public:
    std::optional<QString> identifier() const { return _identifier; }
    void setIdentifier(const std::optional<QString> &identifier) { _identifier = identifier; }
    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QString informativeText() const { return _informativeText; }
    void setInformativeText(const QString &text) { _informativeText = text; }
    QString actionButtonTitle() const { return _actionButtonTitle; }
    void setActionButtonTitle(const QString &title) { _actionButtonTitle = title; }
    // The sender's name and icon (a file or an icon theme's name); empty: the application's name, no icon.
    QString applicationName() const { return _applicationName; }
    void setApplicationName(const QString &name) { _applicationName = name; }
    QString icon() const { return _icon; }
    void setIcon(const QString &icon) { _icon = icon; }
    // A transient notification tells and goes; the others stay until dealt with.
    bool isTransient() const { return _transient; }
    void setTransient(bool transient) { _transient = transient; }

    // Notifications are the same when their identifiers are equal; one without identifier is none other.
    bool isEqualToUserNotification(const OSKUserNotification &other) const;

private:
    std::optional<QString> _identifier;
    QString _title;
    QString _informativeText;
    QString _actionButtonTitle;
    QString _applicationName;
    QString _icon;
    bool _transient = false;
};

Q_DECLARE_METATYPE(OSKUserNotification)
