/*
 * Builds the acknowledgements overlay from a fixed table of libraries. registerInterface ties the
 * class name to a factory, and showInWindow opens the window by that same name, so registration
 * has to come first. The constructor lays out the title, the text from html and the close button,
 * and paintEvent draws the background and the edge. The title and the text are static functions
 * that can be called without a window.
 */
#include "app/window/VXAcknowledgementWindow.h"

#include "app/window/VXShellStyle.h"
#include "platform/BundleInfo.h"
#include "platform/qt/QtLocalization.h"
#include "ui/toolkit/InterfaceRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The window's starting size in pixels; the text view scrolls whatever does not fit.
constexpr int kWidth = 560;
constexpr int kHeight = 500;

// Licences as the libraries' own packages state them.
const std::vector<VXAcknowledgementWindow::Library> kLibraries = {
    {"Qt 6", "GNU LGPL 3", "Windows, controls, printing and the desktop's services"},
    {"LibRaw", "GNU LGPL 2.1 or CDDL 1.0", "Reading camera RAW files"},
    {"OpenImageIO", "BSD 3-Clause", "Reading and writing image files"},
    {"libjpeg-turbo", "IJG, BSD 3-Clause and zlib", "Quick previews of large JPEG files, CMYK JPEG files"},
    {"Little CMS 2", "MIT", "Colour management"},
    {"Exiv2", "GNU GPL 2 or later", "Photo metadata in exported files"},
    {"oneTBB", "Apache 2.0", "Parallel work on all processor cores"},
    {"OpenCL ICD Loader (ocl-icd)", "BSD 2-Clause", "Noise reduction on the graphics card"},
    {"dlib", "Boost Software License 1.0", "Face detection"},
    {"LAPACK", "BSD 3-Clause", "Linear algebra, through dlib"},
    {"Loki", "MIT", "Shared image buffers of the noise reduction"},
    {"OpenSSL (libcrypto)", "Apache 2.0", "Checksums of images and presets"},
    {"libplist", "GNU LGPL 2.1 or later", "Preset and project files"},
    {"libxcb", "MIT", "The display's colour profile"},
    {"Roboto", "Apache 2.0", "The interface font"},
};

// For the table's fixed texts: the bytes are read as UTF-8, and characters such as & and < are
// escaped so that the rich text shows them as they are.
QString escaped(const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); }

}  // namespace

// Returns the table that html walks through, by reference; it lasts as long as the program.
const std::vector<VXAcknowledgementWindow::Library>& VXAcknowledgementWindow::libraries() { return kLibraries; }

void VXAcknowledgementWindow::registerInterface(vx::ui::InterfaceRegistry& registry) {
    // The factory ignores the object it is given and makes the window without a parent.
    registry.registerInterface(kClassName, [](QObject*) { return std::vector<QObject*>{new VXAcknowledgementWindow}; });
}

int VXAcknowledgementWindow::showInWindow(QWidget* parent, std::function<void()> completion) {
    return VXOverlayWindow::showInWindow(kClassName, parent, std::move(completion));
}

QString VXAcknowledgementWindow::programTitle() {
    QString title = QString::fromStdString(vx::BundleInfo::name().value_or("Quenara"));
    // The version is optional and may also be an empty string; both cases leave the name alone,
    // without a trailing space.
    if (const auto version = vx::BundleInfo::shortVersion(); version && !version->empty())
        title += " " + QString::fromStdString(*version);
    return title;
}

QString VXAcknowledgementWindow::html() {
    // The sentence is looked up with its %@ still in place, since that is the key for the
    // translation. The name goes in before the escaping, so a character such as & in it is escaped
    // along with the rest.
    QString out = "<p style=\"margin: 0 5px 6px 5px\">" + vx::localized("%@ is built on the following libraries. Each is the work of its own "
                                         "authors and is used under its own licence.")
                              .replace("%@", QString::fromStdString(vx::BundleInfo::name().value_or("Quenara")))
                              .toHtmlEscaped() +
                  "</p><table width=\"100%\" cellspacing=\"0\" cellpadding=\"5\">";
    // The three texts go in with one arg call, so a %1 inside a text is not taken for a place
    // marker. Their order is name, use, licence, which differs from the order of the struct's
    // fields. Only the use is translated; names and licences appear as the table has them.
    for (const Library& library : kLibraries)
        out += QString("<tr><td width=\"64%\"><b>%1</b><br><span style=\"color:#9a9a9a\">%2</span></td>"
                       "<td align=\"right\" valign=\"top\" style=\"color:#ffc549\">%3</td></tr>")
                   .arg(escaped(library.name), vx::localized(library.use).toHtmlEscaped(), escaped(library.licence));
    out += "</table><p style=\"margin: 8px 5px 0 5px; color:#9a9a9a\">" +
           vx::localized("OpenImageIO reads and writes files through the format libraries it was built with, among "
                         "them libtiff, libpng, OpenJPEG, OpenEXR, libwebp, libheif and giflib, each under its own "
                         "licence.")
               .toHtmlEscaped() +
           "</p><p style=\"margin: 6px 5px 0 5px; color:#9a9a9a\">" +
           vx::localized("The full licence texts are installed with each library, under /usr/share/doc.").toHtmlEscaped() +
           "</p>";
    return out;
}

// The child widgets are given this window as parent and are deleted with it, so text_ and
// closeButton_ need no clean-up of their own.
VXAcknowledgementWindow::VXAcknowledgementWindow(QWidget* parent) : VXOverlayWindow(parent) {
    setObjectName(kClassName);
    setWindowTitle(vx::localized("Acknowledgements"));
    VXShellStyle::applyDarkPalette(this);
    resize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(6);

    auto* title = new QLabel(programTitle(), this);
    // No member keeps this label, so its object name is the way to find it from outside.
    title->setObjectName("programTitle");
    QFont titleFont = title->font();
    // A size in pixels does not change with the desktop's font resolution, like the fixed window
    // size.
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* heading = new QLabel(vx::localized("Acknowledgements"), this);
    heading->setStyleSheet("color: rgb(170, 170, 170);");
    layout->addWidget(heading);
    layout->addSpacing(8);

    text_ = new QTextBrowser(this);
    text_->setObjectName("acknowledgementsText");
    text_->setFrameShape(QFrame::NoFrame);
    // A click on a link would otherwise make the browser load the target in place of this text.
    text_->setOpenLinks(false);
    text_->setHtml(html());
    text_->document()->setDocumentMargin(8);
    // The stretch of 1 gives the text all the height that the title, heading and button row leave
    // over.
    layout->addWidget(text_, 1);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes it to the right edge.
    buttons->addStretch(1);
    closeButton_ = new QPushButton(vx::localized("Close"), this);
    closeButton_->setObjectName("closeButton");
    closeButton_->setMinimumWidth(90);
    VXShellStyle::makeAccentButton(closeButton_);
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
}

void VXAcknowledgementWindow::paintEvent(QPaintEvent*) {
    // Frameless over a dimmed window: a thin light edge sets it off.
    QPainter painter(this);
    // The background comes from the window's palette, so a change of palette changes it as well.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QColor(90, 90, 90));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height. At 560 by
    // 500 the rectangle becomes 559 by 499, which puts the right edge at x = 559, the last visible
    // column.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
