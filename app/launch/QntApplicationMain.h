#pragma once

// The process entry of the application: makes the application object, hands the arguments
// to an instance already running (and ends), or launches, runs the event loop and quits
// cleanly on Quit and on SIGTERM. Returns the exit status.
int QntApplicationMain(int argc, char **argv);

#include "platform/BackgroundWork.h"

#include <QIcon>

class QntDocumentController;
class TerminationSignals;
class VOReruRerAppDelegate;

// What a launch begins on threads of its own before its application object exists. Nothing on
// them touches Qt before that object does: Qt takes the first thread that makes a Qt object (a
// file, say) for the application's main thread, and an application object then made on the real
// one warns that it "was not created in the main() thread" and takes no input.
void beginLaunchWorkBeforeApplication();
// What a launch begins on threads of its own as soon as its application object exists: a first
// launch's installation of the notations.
void beginLaunchWorkWithApplication();

// Quitting, by the Quit command or a termination signal, keeps the open documents for the
// next launch and then runs the delegate's termination. A termination signal quits through
// the Quit command's own path, so both leave the same settings behind.
void installTerminationHandling(QntDocumentController &documentController,
                                VOReruRerAppDelegate &delegate,
                                TerminationSignals *terminationSignals = nullptr);

// Whether the desktop has a session bus the application is told of (its address, or the bus's
// socket in the user's runtime folder). A menu bar asks the session bus whether the desktop shows
// the application's menus itself, and the first waits for the connection: with no bus to reach,
// for an attempt to start one (a fork of the whole process), some 50 ms of a launch. A desktop
// that shows the menus has a bus its applications are told of; without one, a launch keeps the
// menus in the windows, as they would be, without asking.
bool sessionBusIsReachable();

// Whether the D-Bus library could start a session bus where none is reachable: it runs
// `dbus-launch` from its own folder (`libraryFolder`) or else from the search path, and forks the
// whole process to do so.
bool sessionBusCanBeStarted(const QString &libraryFolder = QStringLiteral("/usr/bin"));

// Where no session bus is reachable and none can be started, gives the D-Bus library an address it
// refuses at once, so that asking for the session bus (the accessibility bridge does, for the
// start-up window's first label) fails as it would have anyway, without a fork of the whole
// process to look for `dbus-launch` over the search path: the main thread met that fork in
// copy-on-write faults and waits for the process's memory map, tens of milliseconds of a launch.
// Called first thing, before the launch makes any thread, as it changes the environment (which
// the programs the application starts inherit: they could not start a bus either).
void refuseUnstartableSessionBus();

// Connects to the session bus on a thread of its own, which the returned work is (none started when
// no thread can be made). The first widget that tells the accessibility bridge of a change (the
// start-up window's first label) has it ask the session bus for the accessibility bus, and waits
// for the connection: with no bus to reach, for an attempt to start one, which forks the whole
// process. Made at once beside the rest of the launch, the connection, or the failure to make
// one, is there for the bridge when it asks; the bridge uses it as it would have made it.
BackgroundWork connectSessionBusBeside();

// The application's icon while a launch makes and first paints its window: the bundle's 64-pixel
// picture. The window system is handed every size an icon has as the window is made, and the
// 256-pixel picture held the window back (decoded, converted and sent before it was mapped).
QIcon launchWindowIcon();

// The application's icon once the first window is painted: the installed icon theme's where it
// has one, the bundle's 256-pixel picture otherwise.
QIcon fullWindowIcon();
