#pragma once

#include "system/backends/OSKSleepService.h"

#include <QDBusConnection>

// Sleep through logind's Suspend, which runs the system's sleep hooks and announces the sleep to every
// inhibitor. Only where logind is not on the bus at all does it ask the kernel directly, writing "mem"
// to sys/power/state under the install root; a refusal by logind stays a refusal.
class OSKLogindSleepService : public OSKSleepService
{
public:
    explicit OSKLogindSleepService(const QDBusConnection &connection = QDBusConnection::systemBus());

    tl::expected<void, Failure> suspend() override;

private:
    tl::expected<void, Failure> suspendThroughKernel() const;

    QDBusConnection _connection;
};
