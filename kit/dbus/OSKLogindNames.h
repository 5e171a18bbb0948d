#pragma once

#include <QString>

// Where logind answers on the system bus: its service, its manager's object and the interfaces whose
// descriptions lie beside this file.
namespace OSKLogindNames {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString seatInterface = QStringLiteral("org.freedesktop.login1.Seat");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace OSKLogindNames
