/*
 * Finds out which GL a display offers by making a throwaway context, and carries the finding
 * between processes as one tab-separated line. makeContext fills a probe, answer writes it out and
 * fromAnswer reads it back. The two text methods share kAnswerTag and the field order, so a change
 * to one has to be made in the other.
 */
#include "ui/canvas/display/GLProbe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace vx::ui {

std::optional<GLProbe> GLProbe::makeContext() {
    QOpenGLContext context;
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    GLProbe probe;
    const auto format = context.format();
    const bool version = format.majorVersion() > 1 || (format.majorVersion() == 1 && format.minorVersion() >= 2);
    // A core profile has no GLSL 1.10 attribute and varying.
    probe.usable = !context.isOpenGLES() && version && format.profile() != QSurfaceFormat::CoreProfile;
    if (const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)))
        probe.renderer = name;
    // The surface is declared after the context and so is destroyed first; the context lets go of
    // it before that.
    context.doneCurrent();
    return probe;
}

std::string GLProbe::answer() const {
    std::string name = renderer;
    for (char& c : name)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return std::string(kAnswerTag) + '\t' + (usable ? '1' : '0') + '\t' + name + '\n';
}

std::optional<GLProbe> GLProbe::fromAnswer(std::string_view line) {
    const std::string head = std::string(kAnswerTag) + '\t';
    // The 3 covers the flag, the tab after it and the line end, so an empty renderer name still
    // passes and line[0] and line[1] exist below.
    if (line.size() < head.size() + 3 || line.substr(0, head.size()) != head || line.back() != '\n')
        return std::nullopt;
    line.remove_prefix(head.size());
    line.remove_suffix(1);
    if ((line[0] != '0' && line[0] != '1') || line[1] != '\t') return std::nullopt;
    const std::string_view name = line.substr(2);
    if (name.find_first_of("\t\n\r") != std::string_view::npos) return std::nullopt;
    GLProbe probe;
    probe.usable = line[0] == '1';
    probe.renderer = std::string(name);
    return probe;
}

}  // namespace vx::ui
