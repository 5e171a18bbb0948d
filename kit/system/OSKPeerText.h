#pragma once

#include <QString>

// Text that a peer sent, made fit for one log line: control characters and line or paragraph separators
// escaped (so a peer cannot forge a line), backslashes doubled (so an escape cannot be forged either),
// and the result cut at `limit` characters with a mark giving the original length.
QString OSKPeerText(const QString &text, qsizetype limit = 200);
