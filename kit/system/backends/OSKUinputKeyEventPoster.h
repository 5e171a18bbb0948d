#pragma once

#include "system/backends/OSKKeyEventPoster.h"

// Key events through a virtual keyboard made with the kernel's uinput device (dev/uinput under the
// install root, so that a staged system never types into the real machine). An event record is posted
// as a press and release of the wake-up key, which every desktop counts as user activity and none
// binds to an action; the record's data word travels with it as the scan code.
class OSKUinputKeyEventPoster : public OSKKeyEventPoster
{
public:
    OSKUinputKeyEventPoster() = default;
    ~OSKUinputKeyEventPoster() override;
    OSKUinputKeyEventPoster(const OSKUinputKeyEventPoster &) = delete;
    OSKUinputKeyEventPoster &operator=(const OSKUinputKeyEventPoster &) = delete;

    tl::expected<void, QString> open() override;
    bool isOpen() const override { return _fd >= 0; }
    int handle() const override { return _fd; }
    tl::expected<void, QString> post(int eventType, const QByteArray &record) override;

    // The scan code sent with a record: its 32-bit data word, or its subtype when the word is 0.
    static quint32 scanCode(const QByteArray &record);

private:
    tl::unexpected<QString> fail(const QString &condition, int error);

    int _fd = -1;
};
