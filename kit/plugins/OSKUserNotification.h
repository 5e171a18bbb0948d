#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// A notification shown to the user in the desktop's notification area: its identifier, its title, its
// informative text and the title of its one action button (no button when empty).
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

    // Notifications are the same when their identifiers are equal; one without identifier is none other.
    bool isEqualToUserNotification(const OSKUserNotification &other) const;

private:
    std::optional<QString> _identifier;
    QString _title;
    QString _informativeText;
    QString _actionButtonTitle;
};

Q_DECLARE_METATYPE(OSKUserNotification)
