#pragma once

#include <QLoggingCategory>

// Debug output of the socket ports and the connections above them ("tarnoly.ipc").
Q_DECLARE_LOGGING_CATEGORY(lcIpcTransport)
