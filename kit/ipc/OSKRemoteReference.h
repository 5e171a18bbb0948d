#pragma once

#include <QMetaType>
#include <QString>

// A result that stands for another object served on the same connection (such as a process's
// communication center): calls on it name it as their target.
struct OSKRemoteReference
{
    QString target;

    bool operator==(const OSKRemoteReference &) const = default;
};

Q_DECLARE_METATYPE(OSKRemoteReference)
