#pragma once

// Reading the system's fonts is the longest step before any text can be laid out: every font
// configuration file and cache is read, then the toolkit lists the fonts. A launch does both on
// a thread of its own while the application object and the first window are made, and waits
// for them before the first text is measured.
namespace FontWarmUp {

// Begins reading the font configuration, once per process, before the application object.
void begin();

// Lives just after the application object: the fonts are listed once it is made, and the
// warm-up is over before it goes.
class ApplicationScope
{
public:
    ApplicationScope();
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope &) = delete;
    ApplicationScope &operator=(const ApplicationScope &) = delete;
};

// Returns once the warm-up is over (at once when there is none). From the thread that began it.
void finish();

} // namespace FontWarmUp
