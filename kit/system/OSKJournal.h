#pragma once

#include <QString>

// The system journal, where root's log lines go as well: the shared log file is writable by every user
// (every agent and pane appends to it), so only the journal's copy is one that users can neither forge
// nor erase. The entry carries `identifier` as its syslog identifier (`journalctl -t <identifier>`) and
// the writer's role in the field TARNOLY_ROLE. Without a journal the entry is dropped silently: the file
// still has it.
void OSKSendToJournal(const QString &identifier, const QString &role, const QString &message);
