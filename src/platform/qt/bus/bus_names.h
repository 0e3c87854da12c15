#pragma once

// The application's names on the desktop bus.

#include <QString>
#include <QStringView>

namespace qf {

// The well-known name the first instance owns on the session bus; it is also
// the desktop-entry identifier ("com.brindlewick.quillframe.desktop").
inline constexpr char applicationBusName[] = "com.brindlewick.quillframe";

// The desktop's application interface, exported on the application object.
inline constexpr char freedesktopApplicationInterface[] = "org.freedesktop.Application";

// The object path the desktop derives from a well-known name: every "." becomes
// "/", every "-" becomes "_", and a "/" goes in front
// ("com.brindlewick.quillframe" → "/com/brindlewick/quillframe").
QString objectPathForBusName(QStringView busName);

}  // namespace qf
