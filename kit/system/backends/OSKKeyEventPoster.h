#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

// The platform's input system, into which synthetic key events are posted: a connection opened once
// and reused, and the posting of one event record through it.
class OSKKeyEventPoster
{
public:
    virtual ~OSKKeyEventPoster() = default;

    // Opens the connection; when a step fails, the condition that did not hold. A failed opening leaves
    // nothing open, so the next try starts again from the beginning.
    virtual tl::expected<void, QString> open() = 0;
    virtual bool isOpen() const = 0;
    // The connection's handle, -1 while none is open.
    virtual int handle() const = 0;
    // Posts one event of the type, whose data is the 48-byte record; the failed condition as for open().
    virtual tl::expected<void, QString> post(int eventType, const QByteArray &record) = 0;
};
