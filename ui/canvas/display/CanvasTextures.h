#pragma once
// The GL textures of the canvas's whole-photo pictures, for a canvas host
// painting on a GL context. A 24 MP level is a hundred megabytes: uploading it
// where it is painted would hold the main thread for a quarter of a second on
// a software GL and more on a slow bus. So a level is uploaded on a worker
// thread, into a context that shares objects with the host's, and finished
// there before the main thread is told; meanwhile the picture is drawn from a
// level already on the GPU or, for a picture not yet there, from a small one.
// Where no shared context can be made the level goes up in bands of rows,
// a few each frame, on the main thread.
//
// Made, used and released on the main thread with the host's context current.

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QPainter;
class QThread;

namespace vx::canvas {

class CanvasPicture;

class CanvasTextures {
public:
    // `context` is the host's (current now); `update` asks the host for a frame.
    CanvasTextures(QOpenGLContext* context, std::function<void()> update);
    ~CanvasTextures();
    CanvasTextures(const CanvasTextures&) = delete;
    CanvasTextures& operator=(const CanvasTextures&) = delete;

    // Draws `level` of `picture` (or the best level on the GPU) into `target`,
    // a rectangle in the painter's current coordinates whose top edge shows
    // the first row, at the painter's opacity and within its clip. False when
    // the painter does not paint on this context: the caller draws it itself.
    bool draw(QPainter& painter, const std::shared_ptr<const CanvasPicture>& picture, std::size_t level,
              const QRectF& target);

    // With the host's context current: deletes every texture and stops the worker.
    void release();

    // The window starts a frame: the worker begins no upload until the frame
    // has gone to the screen. A software GL lets one context at a time into its
    // textures, and the worker would otherwise take that lock back between its
    // uploads faster than the main thread wakes to take it.
    void holdUploadsForFrame();

    // Whether the worker context was made (else bands go up on the main thread).
    bool uploadsOffMainThread() const { return worker_ != nullptr; }
    // Whether `level` of `picture` is wholly on the GPU (tests).
    bool isUploaded(const CanvasPicture* picture, std::size_t level) const;
    // Tiles are at most this many pixels a side; tests lower it.
    void setMaxTextureSizeLimit(int limit) { limit_ = limit; }
    // Whether the textures made from now on get a worker (tests turn it off
    // to draw through the bands).
    static void setWorkerEnabled(bool enabled);
    // A picture not on the GPU yet is drawn from its largest level of at most
    // this many pixels, which the painter uploads at once.
    static constexpr std::int64_t kStandInPixels = 1024 * 1024;
    // Rows of pixels (in four-byte pixels) the main thread uploads per frame without a worker.
    static constexpr std::int64_t kBandPixelsPerFrame = 2 * 1024 * 1024;
    // The worker's tiles are at most this many pixels a side. A software GL
    // clears a new texture and copies into it under a lock that the main
    // context's next frame also takes; a small tile keeps that wait short
    // however busy the processor is.
    static constexpr int kWorkerTileSide = 1024;

private:
    // A tile shows `width` x `height` pixels of its level from (`x`, `y`). Its
    // texture holds a border of one pixel more on each side that has a
    // neighbour (`left`, `top` say which), so that filtering across the seam
    // reads the neighbour's pixels as one texture would.
    struct Tile {
        int x = 0, y = 0, width = 0, height = 0;
        int left = 0, top = 0, textureWidth = 0, textureHeight = 0;
        std::uint32_t texture = 0;
        int rowsUploaded = 0;
    };
    struct Level {
        std::vector<Tile> tiles;
        int width = 0, height = 0;
        bool requested = false;
        bool complete = false;
    };
    // A picture's levels, known by its address while it lives; the serial
    // tells a later picture at the same address from it.
    struct Entry {
        std::weak_ptr<const CanvasPicture> picture;
        std::uint64_t serial = 0;
        std::vector<Level> levels;
    };
    struct Job {
        const CanvasPicture* key = nullptr;
        std::uint64_t serial = 0;
        std::weak_ptr<const CanvasPicture> picture;
        std::size_t level = 0;
        int maxTextureSize = 0;
    };
    struct Finished {
        const CanvasPicture* key;
        std::uint64_t serial;
        std::size_t level;
        std::vector<Tile> tiles;
    };

    void startWorker(QOpenGLContext* context);
    void stopWorker();
    void work();
    void createProgramIfNeeded();
    void adoptFinished();
    void sweep();
    void uploadBands(const CanvasPicture& picture, std::size_t level, Level& textures);
    void drawTiles(QPainter& painter, const Level& level, const QRectF& target);
    int maxTextureSize();
    static std::vector<Tile> tilesFor(int width, int height, int maxSide);
    void deleteTiles(std::vector<Tile>& tiles);

    QOpenGLContext* context_;
    std::function<void()> update_;
    std::map<const CanvasPicture*, Entry> entries_;
    int maxTextureSize_ = 0;
    int limit_ = 0;
    std::uint32_t program_ = 0;
    int textureUniform_ = -1, opacityUniform_ = -1;
    std::uint64_t serial_ = 0;
    std::vector<std::vector<Tile>> pendingDeletes_;

    // The worker and what passes between it and the main thread.
    QOpenGLContext* worker_ = nullptr;
    QOffscreenSurface* workerSurface_ = nullptr;
    QThread* thread_ = nullptr;
    QObject receiver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Finished> finished_;
    bool stopping_ = false;
    bool workerFailed_ = false;
    bool framing_ = false;
};

}  // namespace vx::canvas
