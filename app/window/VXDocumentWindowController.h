#pragma once
// The seam between the document machinery and the one editing window: what
// the document controller asks of the window it shows documents in. The main
// window controller implements it; tests give a plain fake.

#include "platform/Error.h"

#include <memory>
#include <optional>
#include <string>

class VXDocument;

class VXDocumentWindowController {
public:
    virtual ~VXDocumentWindowController() = default;

    // Binds the window to the document (null detaches it).
    virtual void setDocument(std::shared_ptr<VXDocument> document) = 0;
    virtual std::shared_ptr<VXDocument> document() const = 0;

    virtual bool isWindowVisible() const = 0;
    virtual void showWindow() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // A sheet (an alert or a progress sheet) is attached to the window.
    virtual bool hasAttachedSheet() const = 0;
    // Editing modes that keep the File menu to Open and Open Recent.
    virtual bool isCropMode() const = 0;
    virtual bool isGradientMode() const = 0;
    // Leaves the quick-compare view (the application went to the background).
    virtual void turnOffCompare() {}
    // A window that loads its document in the background reports the outcome
    // (VXDocumentController::documentDidFinishLoading); until then the
    // document it replaced stays open, to come back when the new one fails.
    virtual bool loadsDocumentsInBackground() const { return false; }
    // The document's file changed (a save under a new name): the window shows
    // the name of the file the document now is.
    virtual void synchronizeWindowTitleWithDocumentName() {}
    // A document is on its way in: the decode is still reading its file's
    // header. The window shows that it works, over what it shows, until the
    // document is bound (setDocument) or refused (endOpening).
    virtual void beginOpening() {}
    virtual void endOpening() {}
    // A photograph is on its way in: its header or its pixels are still being
    // read, or the load's completion still runs under the window's sheet.
    virtual bool isOpeningDocument() const { return false; }

    // The alert for a file that cannot be opened; reason (may be empty) adds
    // what went wrong, when it is known.
    virtual void showBrokenImageAlertWithImagePath(const std::string& path, const std::string& reason = {});
    // The same alert for the load's error: a limit of this computer (its
    // memory, the decoding time) is told as it is, in place of the guess that
    // the file is damaged; a camera RAW file whose picture data are cut short
    // gets the alert above with that reason; any other error without one.
    void showBrokenImageAlertWithImagePath(const std::string& path, const vx::Error& error);
    // The sentence that tells the user a decoder's limit was reached, or that
    // the program's copy of the file could not be written; none for other errors.
    static std::optional<std::string> limitSentence(const vx::Error& error);
};
