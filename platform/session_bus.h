// Whether the D-Bus session bus answers at all. A bus daemon that is frozen (stopped, swapped
// out, hung) still accepts connections, and every call on it then waits for its full timeout:
// Qt's accessibility bridge makes such calls when the first window is built, so the program would
// show nothing for minutes. Asked once at start-up, with a bounded wait. Plain POSIX, no Qt.
#pragma once

#include <string>

namespace orvane {

// Whether the session bus answers a client's first words (the start of its authentication)
// within `ms` milliseconds. The bus is the first local socket (unix:path= or unix:abstract=) of
// `address` (DBUS_SESSION_BUS_ADDRESS's form); an empty address means the socket `bus` in
// `runtimeFolder` (where a desktop session keeps it). True also where there is nothing to wait
// for: no such socket, nobody listening (a connection is refused at once), or a transport that
// is not a local socket.
bool SessionBusAnswers(const std::string& address, const std::string& runtimeFolder, int ms);

// An address on which every connection is refused at once: put in DBUS_SESSION_BUS_ADDRESS when
// the bus does not answer, so that nothing in the program waits for it.
inline constexpr const char* kRefusingBusAddress = "unix:path=/dev/null";

}  // namespace orvane
