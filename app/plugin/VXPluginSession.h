#pragma once
// The end of a plug-in run, as the host sees it: the result file at the
// host's save path, then the notifications, then the process exits.
//
//   Apply   the edit handed back (storeSmartPressetData), the export image
//           rendered and written in the source's type (TIFF when the host
//           gave an extras path or the source type cannot be written), then
//           "app_termination_ok", exit status 0. A result that cannot be
//           written is a failure: "app_termination_cancel" then
//           "app_termination_ok", exit status 2, so the host never picks up
//           a stale or missing file as our result.
//   Cancel  "app_termination_cancel" then "app_termination_ok", exit 1.
//   Closing the document or quitting before either: the same as Cancel, so
//           the host is never left waiting.
//   A failed render: the completion is called with the error (the window
//           ends its sheet and says so; the run stays open). In hidden mode
//           there is nobody to ask, so it ends as Cancel.
//   A photograph that cannot be opened or loaded: there is nothing to edit,
//           so the run ends as Cancel (after the window's alert; a hidden run
//           shows none and logs why), rather than run on with no window.
//
// Every run posts its notifications exactly once. Main thread.

#include "app/export/VXExportRenderer.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXDocument;
class VXPluginNotifier;
class VXSPluginModeManager;

class VXPluginSession {
public:
    static constexpr int kExitOk = 0;
    static constexpr int kExitCancelled = 1;
    static constexpr int kExitFailed = 2;
    enum class Ending { None, Applied, Cancelled, Failed };

    using ExportImage = VXExportRenderer::ExportImage;
    using RenderCompletion = VXExportRenderer::Completion;
    using Renderer = std::function<void(const std::shared_ptr<VXDocument>&, RenderCompletion)>;

    VXPluginSession(const VXSPluginModeManager& manager, std::shared_ptr<VXPluginNotifier> notifier);
    ~VXPluginSession();
    // The program's session: the launch arguments, the session bus, the
    // engine's renderer, and an ending that quits the application.
    static VXPluginSession& shared();
    // Puts a session in the program's one's place (null: the program's own
    // again), so that a test's run can end without ending the next test's;
    // answers the one it replaced.
    static VXPluginSession* setShared(VXPluginSession* session);

    void setRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
    // Called once with the exit status when the run has ended and the host was told.
    void setTerminateHandler(std::function<void(int)> handler) { terminate_ = std::move(handler); }
    // Told when a result could not be written (the window alerts; hidden mode logs).
    void setWriteFailureHandler(std::function<void(const vx::Error&)> handler) { writeFailed_ = std::move(handler); }

    const VXSPluginModeManager& manager() const { return manager_; }
    Ending ending() const { return ending_; }
    bool hasEnded() const { return ending_ != Ending::None; }
    int exitStatus() const;

    // Apply. `done` is called once: true when the run ended (written or
    // failed to write), false with the render's error (the run stays open).
    void applyPlugin(const std::shared_ptr<VXDocument>& document, std::function<void(vx::Status)> done = {});
    void cancelPlugin();
    // The host's photograph cannot be opened, loaded or (hidden) rendered:
    // logs why and ends as Cancel.
    void cancelWithoutResult(const std::string& reason);
    // The document closes or the program quits: a run that has not ended yet
    // ends as cancelled.
    void endIfNeeded();

    // Hidden automatic mode, decided when the document is about to be shown:
    // owner 0, hide-window asked, a preset name and identifier the preset
    // manager knows and a one-layer stack. Then this takes the document over
    // (preset, load, render, write, notify, exit) and answers true: the
    // window must not be shown. Otherwise logs why and answers false.
    bool runHiddenIfAsked(const std::shared_ptr<VXDocument>& document);
    // The host asked for a run without a window (owner 0, hide window): a
    // photograph that cannot be opened ends it without an alert.
    bool asksForNoWindow() const;

    // The type the result is written in.
    static std::string resultTypeFor(const std::string& sourceType, bool hasExtrasPath);

private:
    void writeResult(const ExportImage& image, std::function<void(vx::Status)> done, bool report);
    void finish(Ending ending);

    const VXSPluginModeManager& manager_;
    std::shared_ptr<VXPluginNotifier> notifier_;
    Renderer renderer_;
    std::function<void(int)> terminate_;
    std::function<void(const vx::Error&)> writeFailed_;
    Ending ending_ = Ending::None;
    bool applying_ = false;
};
