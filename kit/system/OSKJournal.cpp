#include "system/OSKJournal.h"

#include <systemd/sd-journal.h>

void OSKSendToJournal(const QString &identifier, const QString &role, const QString &message)
{
    const QByteArray text = message.toUtf8();
    const QByteArray name = identifier.toUtf8();
    const QByteArray label = role.toUtf8();
    // The journal keeps a line feed inside its entry: a message is one record however it reads.
    (void)sd_journal_send("MESSAGE=%s", text.constData(), "SYSLOG_IDENTIFIER=%s", name.constData(),
                          "TARNOLY_ROLE=%s", label.constData(), "PRIORITY=%i", 5, nullptr);
}
