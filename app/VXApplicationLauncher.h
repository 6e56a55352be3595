#pragma once
// Hands a file to other applications the way the desktop does: the default
// application (xdg-open), a new e-mail with the file attached (xdg-email),
// an application of a desktop entry (its Exec line, the file as one argument
// in place of %f/%u), and the file manager showing it
// (org.freedesktop.FileManager1 on the session bus, else the folder opened).
// The file always travels as an argument of its own: nothing goes through a
// shell, so no file name can turn into a command. A launch that fails is
// logged and answered false.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class VXApplicationLauncher {
public:
    struct Application {
        std::string desktopId;  // "org.example.Viewer.desktop"
        std::string name;
        std::string path;  // the desktop entry file
    };
    // Starts a program detached; the default runs it with QProcess.
    using Runner = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

    VXApplicationLauncher();
    explicit VXApplicationLauncher(Runner runner) : runner_(std::move(runner)) {}

    bool openWithDefaultApplication(const std::string& path) const;
    bool composeEmailWithAttachment(const std::string& path) const;
    bool revealInFileManager(const std::string& path) const;
    bool openWithApplication(const Application& application, const std::string& path) const;

    // Applications whose desktop entries say they open the MIME type, each
    // once (the user's entries hide the system's of the same id).
    static std::vector<Application> applicationsForMimeType(const std::string& mimeType);
    static std::optional<Application> applicationWithDesktopId(const std::string& desktopId);
    // The Exec line made into a program and its arguments for the file;
    // empty when the line cannot be parsed.
    static std::vector<std::string> commandForExec(const std::string& exec, const std::string& path);

private:
    Runner runner_;
};
