#pragma once
// The one start-up of every program that shows the editor: the application,
// the editing extension, the screens gallery and the widget tests all go
// through it, so what a test or the gallery sees is what a user gets.
//
// startInterface() runs once the QApplication exists: it announces the
// program (VXProgramInfo), installs the interface font, registers the engine's classes (so
// an edit can be read before any document exists), the toolkit's interface
// files (among them the "Processing..." progress sheet), the cells made by
// class name, the acknowledgements window, and the user's settings.

class VXStartup {
public:
    enum class Settings {
        Persistent,     // the user's settings file
        CallerInstalls  // the caller installs a store of its own (tests: one per test)
    };
    static void startInterface(Settings settings = Settings::Persistent);
};
