/*
 * Finds desktop entries in the XDG application folders, turns their Exec lines into argument lists
 * and starts programs with a file. Lookup and launch share one reader of entry files: lookup
 * returns the entry's path, and a launch reads that file again to build its command. Programs are
 * started through runner_, which a caller may replace, while the file manager is asked over D-Bus
 * first. Failure shows as an empty list, an empty optional or false.
 */
#include "app/VXApplicationLauncher.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The result tells only whether the program could be started. It runs on its own, so its exit
// status is not seen here.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& a : arguments) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// The order is the precedence: the user's folder comes before the system's, and callers let the
// first match of an id win. An empty variable counts as unset, and empty parts are skipped, so
// "/a::/b" gives "/a/applications" and "/b/applications".
std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) folders.push_back(std::string(home) + "/applications");
    else if (const char* h = std::getenv("HOME")) folders.push_back(std::string(h) + "/.local/share/applications");
    std::string dirs = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS")
                                                                                       : "/usr/local/share:/usr/share";
    std::stringstream in(dirs);
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty()) folders.push_back(d + "/applications");
    return folders;
}

struct Entry {
    std::string name, exec, mimeTypes;
    bool hidden = false, application = false;
};

// The [Desktop Entry] group's keys this needs (unlocalized).
std::optional<Entry> readEntry(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Entry e;
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        // Files with CRLF line ends would otherwise leave a '\r' on each value and make the group
        // header comparison fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Other groups, such as those for desktop actions, have Name and Exec keys of their
            // own, which would overwrite the main ones.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        // Splits at the first '=' only, so an Exec value like "app --file=%f" stays whole.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Name") e.name = value;
        else if (key == "Exec") e.exec = value;
        else if (key == "MimeType") e.mimeTypes = value;
        else if (key == "Type") e.application = value == "Application";
        else if ((key == "NoDisplay" || key == "Hidden") && value == "true") e.hidden = true;
    }
    // Links and directories are entries too, but only an application with an Exec line can be
    // started.
    if (!e.application || e.exec.empty()) return std::nullopt;
    return e;
}

// The string escapes of a desktop entry value (\s \n \t \r \\).
std::string unescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            switch (const char n = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += n;  // left for the quoting rules below
            }
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

VXApplicationLauncher::VXApplicationLauncher() : runner_(&startDetached) {}

// Works in three passes: value escapes, splitting into words, then field codes. The path goes in
// after the splitting, so spaces or quotes in it cannot create further arguments. For "/tmp/a
// b.png", "view --new %f" becomes "view", "--new", "/tmp/a b.png".
std::vector<std::string> VXApplicationLauncher::commandForExec(const std::string& execValue, const std::string& path) {
    const std::string exec = unescapeValue(execValue);
    // Split into words; a quoted word keeps its spaces, with \" \` \$ \\ escapes.
    std::vector<std::pair<std::string, bool>> words;  // word, was quoted
    std::string word;
    // "any" records that a word has begun, so a run of blanks adds no empty words. "quoted" marks
    // the whole word even if only part of it stood in quotes, and that turns off field codes for
    // it.
    bool inQuotes = false, quoted = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            // Value escapes are already undone, so "\\$" in the file arrives here as "\$" and
            // yields "$".
            if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
            else if (c == '"') inQuotes = false;
            else word += c;
        } else if (c == '"') {
            inQuotes = quoted = any = true;
        } else if (c == ' ' || c == '\t') {
            if (any) words.emplace_back(word, quoted);
            word.clear();
            quoted = any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // An unclosed quote leaves the word boundaries unknown, so the whole line is rejected with an
    // empty command.
    if (inQuotes) return {};
    if (any) words.emplace_back(word, quoted);

    const std::string uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
    std::vector<std::string> command;
    bool placed = false;
    for (const auto& [w, wasQuoted] : words) {
        if (!wasQuoted && (w == "%f" || w == "%F" || w == "%u" || w == "%U")) {
            command.push_back(w == "%f" || w == "%F" ? path : uri);
            placed = true;
            continue;
        }
        std::string out;
        for (std::size_t i = 0; i < w.size(); ++i) {
            // Copies ordinary characters, a '%' at the very end and everything in a quoted word.
            // Otherwise a code inside a word is expanded in place: "--file=%f" becomes
            // "--file=/tmp/a.png", and "%%" becomes "%".
            if (w[i] != '%' || i + 1 >= w.size() || wasQuoted) {
                out += w[i];
                continue;
            }
            const char code = w[++i];
            if (code == '%') out += '%';
            else if (code == 'f' || code == 'F') out += path, placed = true;
            else if (code == 'u' || code == 'U') out += uri, placed = true;
            // %i %c %k and the deprecated codes expand to nothing here.
        }
        // A word that held only a dropped code, such as "%i", must not reach the program as an
        // empty argument.
        if (!out.empty()) command.push_back(out);
    }
    if (command.empty()) return {};
    // An Exec line without a file code still has to receive the file, so it goes last.
    if (!placed) command.push_back(path);
    return command;
}

std::vector<VXApplicationLauncher::Application> VXApplicationLauncher::applicationsForMimeType(const std::string& mimeType) {
    std::vector<Application> found;
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        std::vector<fs::path> files;
        // With the error code, a folder that does not exist yields no items instead of an
        // exception.
        for (const auto& item : fs::directory_iterator(folder, ec))
            if (item.path().extension() == ".desktop") files.push_back(item.path());
        // Directory order is unspecified; sorting keeps the list the same from call to call.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string id = file.filename().string();
            // The id is recorded before the entry is read, so a hidden or unusable entry in an
            // earlier folder also masks those of the same id in later ones.
            if (!seen.insert(id).second) continue;
            auto entry = readEntry(file.string());
            if (!entry || entry->hidden) continue;
            std::stringstream types(entry->mimeTypes);
            // Types are compared whole, and the break keeps an entry that names the type twice
            // from being listed twice.
            for (std::string t; std::getline(types, t, ';');)
                if (t == mimeType) {
                    found.push_back({id, entry->name.empty() ? id : entry->name, file.string()});
                    break;
                }
        }
    }
    return found;
}

std::optional<VXApplicationLauncher::Application> VXApplicationLauncher::applicationWithDesktopId(const std::string& desktopId) {
    // A slash would let the id lead out of the application folders, since it is appended to each
    // folder's path.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        const std::string path = folder + "/" + desktopId;
        if (auto entry = readEntry(path); entry && !entry->hidden) return Application{desktopId, entry->name, path};
    }
    return std::nullopt;
}

bool VXApplicationLauncher::openWithDefaultApplication(const std::string& path) const {
    if (runner_("xdg-open", {path})) return true;
    VX_LOG_ERROR("The default application could not be started for %s", path.c_str());
    return false;
}

bool VXApplicationLauncher::composeEmailWithAttachment(const std::string& path) const {
    if (runner_("xdg-email", {"--attach", path})) return true;
    VX_LOG_ERROR("The e-mail application could not be started");
    return false;
}

bool VXApplicationLauncher::revealInFileManager(const std::string& path) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
        // Only a real reply counts as shown. An error, or no answer within 3000 ms, falls through
        // to opening the parent folder; the caller is blocked meanwhile.
        if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
    }
    return openWithDefaultApplication(fs::path(path).parent_path().string());
}

bool VXApplicationLauncher::openWithApplication(const Application& application, const std::string& path) const {
    // The entry is read afresh, so one removed or broken since it was listed gives an empty
    // command and is logged.
    auto entry = readEntry(application.path);
    std::vector<std::string> command = entry ? commandForExec(entry->exec, path) : std::vector<std::string>{};
    if (command.empty()) {
        VX_LOG_ERROR("The desktop entry %s cannot be started", application.desktopId.c_str());
        return false;
    }
    // Copied before the erase, which shifts the arguments down and would change what front()
    // refers to.
    const std::string program = command.front();
    command.erase(command.begin());
    if (runner_(program, command)) return true;
    VX_LOG_ERROR("%s could not be started", application.name.c_str());
    return false;
}
