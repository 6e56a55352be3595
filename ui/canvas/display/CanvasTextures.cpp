/*
 * Keeps the levels of pictures as tiled GL textures and paints them through a QPainter's native
 * section. A draw first takes over what the worker has finished and drops dead pictures, then asks
 * once for a missing level and shows the best one it has. The worker takes jobs from a queue,
 * uploads them tile by tile and posts the update callback, so the next draw finds the result.
 * Without a worker, draw itself uploads a limited number of rows and asks for another frame. The
 * queue, the finished list and the flags are shared under one mutex; the entries belong to the
 * main thread alone.
 */
#include "ui/canvas/display/CanvasTextures.h"

#include "platform/Log.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/CanvasPicture.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vx::canvas {

namespace {

const char* const kVertexShader =
    "attribute vec2 position; attribute vec2 texCoord; varying vec2 coord; void main() { gl_Position = "
    "vec4(position, 0.0, 1.0); coord = texCoord; }";
// The picture's alpha is ignored and taken as 1. Multiplying the whole colour by the opacity gives
// premultiplied output, which the blend function in drawTiles expects: at opacity 0.5 the alpha is
// 0.5 and the colour is already halved.
const char* const kFragmentShader =
    "varying vec2 coord; uniform sampler2D picture; uniform float opacity; void main() { gl_FragColor = "
    "vec4(texture2D(picture, coord).rgb, 1.0) * opacity; }";

// QImage's RGB32 pixels are 0xffRRGGBB words in the machine's byte order,
// which GL reads as they are: no conversion on either side.
void setTileParameters(QOpenGLFunctions* f) {
    // The textures have no mipmaps, and GL's default minifying filter would need them, so the
    // filter must be set before a texture can be sampled.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping is what repeats the edge pixels when drawTiles passes coordinates a little outside
    // 0 to 1.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Uploads `rows` rows of `tile`'s texture from its `rowInTile`th on, first
// allocating the texture when `allocate` (with the pixels when they are all of it).
template <typename Tile>
void uploadRows(QOpenGLFunctions* f, const QImage& image, const Tile& tile, int rowInTile, int rows, bool allocate) {
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The row length is counted in pixels, hence the division by four. It lets GL step over the
    // rest of each image row when a tile is narrower than the image.
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, image.bytesPerLine() / 4);
    // The texture begins at its border, not at the tile's own pixels: a tile at x 1022 with a left
    // border reads from image column 1021.
    const uchar* first = image.constScanLine(tile.y - tile.top + rowInTile) + std::size_t(tile.x - tile.left) * 4;
    const bool whole = rowInTile == 0 && rows == tile.textureHeight;
    if (allocate)
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tile.textureWidth, tile.textureHeight, 0, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, whole ? first : nullptr);
    // Covers rows added to an existing texture and a new texture that gets only part of its rows.
    // With zero rows the call only allocates, as uploadBands does first.
    if ((!allocate || !whole) && rows > 0)
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rowInTile, tile.textureWidth, rows, GL_BGRA,
                           GL_UNSIGNED_INT_8_8_8_8_REV, first);
    // Pixel store settings belong to the context and would otherwise skew later uploads on it,
    // such as the painter's own.
    f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

std::atomic<bool> workerEnabled{true};

}  // namespace

CanvasTextures::CanvasTextures(QOpenGLContext* context, std::function<void()> update)
    : context_(context), update_(std::move(update)) {
    if (workerEnabled) startWorker(context);
}

void CanvasTextures::setWorkerEnabled(bool enabled) { workerEnabled = enabled; }

CanvasTextures::~CanvasTextures() { release(); }

// Runs on the main thread, where an offscreen surface has to be created. The members are set only
// after every step has worked, so a null worker_ reliably means that draw must use bands.
void CanvasTextures::startWorker(QOpenGLContext* context) {
    auto* worker = new QOpenGLContext;
    worker->setFormat(context->format());
    worker->setShareContext(context);
    if (!worker->create() || !QOpenGLContext::areSharing(worker, context)) {
        VX_LOG_WARNING("No GL context shares the canvas's: its pictures go up in bands on the main thread");
        delete worker;
        return;
    }
    auto* surface = new QOffscreenSurface;
    surface->setFormat(worker->format());
    surface->create();
    if (!surface->isValid()) {
        VX_LOG_WARNING("No surface for the canvas's upload context: its pictures go up in bands on the main thread");
        delete surface;
        delete worker;
        return;
    }
    worker_ = worker;
    workerSurface_ = surface;
    thread_ = QThread::create([this] { work(); });
    thread_->setObjectName("canvas textures");
    // A context can be made current only in the thread it lives in, and only its present thread
    // may give it away. So it moves before the thread starts, and work moves it back before it
    // ends.
    worker_->moveToThread(thread_);
    thread_->start();
}

// The worker thread's whole life: wait for a job, upload its tiles, hand them over, until
// stopping_ is set. Both ways out leave the context living in the main thread again, so that
// stopWorker may delete it.
void CanvasTextures::work() {
    QThread* home = QCoreApplication::instance()->thread();
    if (!worker_->makeCurrent(workerSurface_)) {
        std::lock_guard lock(mutex_);
        // The thread can't clean up after itself, so it only leaves a flag. The posted update
        // brings a new draw, in which adoptFinished sees the flag and joins the thread.
        workerFailed_ = true;
        worker_->moveToThread(home);
        QMetaObject::invokeMethod(&receiver_, update_, Qt::QueuedConnection);
        return;
    }
    QOpenGLFunctions* f = worker_->functions();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            job = jobs_.front();
            jobs_.pop_front();
        }
        // A queued job holds its picture weakly, so waiting does not keep a discarded picture in
        // memory. The lock keeps the pixels alive during the upload.
        auto picture = job.picture.lock();
        if (!picture) continue;
        const QImage& image = picture->levels()[job.level];
        std::vector<Tile> tiles =
            tilesFor(image.width(), image.height(), std::min(job.maxTextureSize, kWorkerTileSide));
        for (Tile& tile : tiles) {
            {
                std::unique_lock lock(mutex_);
                // Checked before each tile, so a frame waits for one tile's upload at most, not
                // for a whole level. A tile already begun is not interrupted.
                wake_.wait(lock, [this] { return stopping_ || !framing_; });
                // Leaves only the tile loop. The tiles made so far are still handed over below,
                // where release can find and delete them; those not reached have texture 0, which
                // deleteTiles skips. The outer loop then ends at its next wait.
                if (stopping_) break;
            }
            f->glGenTextures(1, &tile.texture);
            f->glBindTexture(GL_TEXTURE_2D, tile.texture);
            setTileParameters(f);
            uploadRows(f, image, tile, 0, tile.textureHeight, true);
            tile.rowsUploaded = tile.textureHeight;
        }
        f->glBindTexture(GL_TEXTURE_2D, 0);
        // The main context may sample the textures only once they are complete.
        f->glFinish();
        // The image is a reference into the picture and must not be used after this.
        picture.reset();
        {
            std::lock_guard lock(mutex_);
            finished_.push_back({job.key, job.serial, job.level, std::move(tiles)});
        }
        // The receiver was made on the main thread, so the queued callback runs there and not on
        // the worker.
        QMetaObject::invokeMethod(&receiver_, update_, Qt::QueuedConnection);
    }
    worker_->doneCurrent();
    worker_->moveToThread(home);
    // Our last access: `stopWorker` takes the lock after joining, so the join's
    // ordering is ours to see, not only Qt's.
    std::lock_guard lock(mutex_);
}

void CanvasTextures::holdUploadsForFrame() {
    if (!worker_) return;
    {
        std::lock_guard lock(mutex_);
        // A window's update request and paintGL may both call this for one frame. The second call
        // stops here, so a single release is posted for both.
        if (framing_) return;
        framing_ = true;
    }
    // Posted events run once the frame that is being painted has been flushed.
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
            {
                std::lock_guard lock(mutex_);
                framing_ = false;
            }
            wake_.notify_all();
        },
        Qt::QueuedConnection);
}

// Does nothing without a thread, so it can be called again. stopping_ stays set and the worker is
// not started anew; with worker_ null, later draws go through the bands.
void CanvasTextures::stopWorker() {
    if (!thread_) return;
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock so that the worker cannot test it, miss the wake-up and
        // then sleep for good.
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // The context may be deleted only after this wait, as the worker uses it and moves it home
    // until its end.
    thread_->wait();
    { std::lock_guard lock(mutex_); }  // after the worker's last access (see work)
    delete thread_;
    thread_ = nullptr;
    delete worker_;
    worker_ = nullptr;
    delete workerSurface_;
    workerSurface_ = nullptr;
    // Whatever it finished is the main context's to delete (release) or to use.
}

std::vector<CanvasTextures::Tile> CanvasTextures::tilesFor(int width, int height, int maxSide) {
    std::vector<Tile> tiles;
    // A tile on its own needs no border: it is the whole level.
    if (width <= maxSide && height <= maxSide) {
        tiles.push_back({0, 0, width, height, 0, 0, width, height, 0, 0});
        return tiles;
    }
    // Two pixels are kept back for a border on both sides. With maxSide 1024 the step is 1022, and
    // a level 2500 wide gives tiles at 0, 1022 and 2044, showing 1022, 1022 and 456 pixels in
    // textures 1023, 1024 and 457 wide.
    const int step = std::max(1, maxSide - 2);
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step) {
            Tile tile;
            tile.x = x, tile.y = y;
            tile.width = std::min(step, width - x), tile.height = std::min(step, height - y);
            tile.left = x > 0 ? 1 : 0, tile.top = y > 0 ? 1 : 0;
            tile.textureWidth = tile.left + tile.width + (x + tile.width < width ? 1 : 0);
            tile.textureHeight = tile.top + tile.height + (y + tile.height < height ? 1 : 0);
            tiles.push_back(tile);
        }
    return tiles;
}

// Needs the host's context current for the first query; the answer is kept, with 0 meaning not
// asked yet. The limit is applied on each call, so a changed limit counts for tiles cut
// afterwards.
int CanvasTextures::maxTextureSize() {
    if (!maxTextureSize_) context_->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    return limit_ > 0 ? std::min(limit_, maxTextureSize_) : maxTextureSize_;
}

// Needs the host's context current. It can delete the worker's textures too, since the two
// contexts share their objects.
void CanvasTextures::deleteTiles(std::vector<Tile>& tiles) {
    auto* f = context_->functions();
    for (Tile& tile : tiles)
        if (tile.texture) f->glDeleteTextures(1, &tile.texture);
    tiles.clear();
}

void CanvasTextures::adoptFinished() {
    std::vector<Finished> finished;
    bool failed = false;
    {
        std::lock_guard lock(mutex_);
        // Swapping the list out keeps the lock short: the GL calls below run without it.
        finished.swap(finished_);
        failed = workerFailed_;
    }
    if (failed && thread_) {
        // The worker could not use its context: what it was asked for goes up in bands.
        stopWorker();
        for (auto& [key, entry] : entries_)
            for (Level& level : entry.levels)
                if (!level.complete) level.requested = false;
    }
    for (Finished& done : finished) {
        auto it = entries_.find(done.key);
        // The picture may have died during its upload and another may now sit at its address. If
        // the first had serial 1 and the second has 2, the old tiles don't match and are deleted;
        // by address alone they would be shown as the new picture.
        if (it == entries_.end() || it->second.serial != done.serial || it->second.picture.expired()) {
            deleteTiles(done.tiles);
            continue;
        }
        Level& level = it->second.levels[done.level];
        deleteTiles(level.tiles);
        level.tiles = std::move(done.tiles);
        level.complete = true;
    }
}

// Draw calls this before it looks up its picture. An expired entry at the same address must be
// gone by then, or the new picture would inherit the old one's textures.
void CanvasTextures::sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.picture.expired()) {
            ++it;
            continue;
        }
        for (Level& level : it->second.levels) deleteTiles(level.tiles);
        it = entries_.erase(it);
    }
}

// Reads only the main thread's entries, so a level the worker has finished counts from the next
// draw on.
bool CanvasTextures::isUploaded(const CanvasPicture* picture, std::size_t level) const {
    auto it = entries_.find(picture);
    return it != entries_.end() && level < it->second.levels.size() && it->second.levels[level].complete;
}

// Continues where the last frame stopped, as each tile remembers its uploaded rows. The host's
// context must be current.
void CanvasTextures::uploadBands(const CanvasPicture& picture, std::size_t index, Level& level) {
    auto* f = context_->functions();
    const QImage& image = picture.levels()[index];
    const bool fresh = level.tiles.empty();
    if (fresh) level.tiles = tilesFor(image.width(), image.height(), std::min(maxTextureSize(), kWorkerTileSide));
    std::int64_t budget = kBandPixelsPerFrame;
    f->glActiveTexture(GL_TEXTURE0);
    for (Tile& tile : level.tiles) {
        if (tile.rowsUploaded == tile.textureHeight) continue;
        if (budget <= 0) break;
        if (!tile.texture) {
            f->glGenTextures(1, &tile.texture);
            f->glBindTexture(GL_TEXTURE_2D, tile.texture);
            setTileParameters(f);
            uploadRows(f, image, tile, 0, 0, true);
        }
        f->glBindTexture(GL_TEXTURE_2D, tile.texture);
        // At least one row goes up per visit, so a small remainder still makes progress. In a
        // level 6000 wide cut at 1024, the first two tiles (1023 x 1023 and 1024 x 1023) leave
        // 3071 of the 2097152 pixels; the third tile gets 2 rows, the fourth 1 row, and the budget
        // ends at -1.
        const int rows = int(std::clamp<std::int64_t>(budget / std::max(1, tile.textureWidth), 1,
                                                      tile.textureHeight - tile.rowsUploaded));
        uploadRows(f, image, tile, tile.rowsUploaded, rows, false);
        tile.rowsUploaded += rows;
        budget -= std::int64_t(rows) * tile.textureWidth;
    }
    f->glBindTexture(GL_TEXTURE_2D, 0);
    level.complete = std::all_of(level.tiles.begin(), level.tiles.end(),
                                 [](const Tile& t) { return t.rowsUploaded == t.textureHeight; });
}

bool CanvasTextures::draw(QPainter& painter, const std::shared_ptr<const CanvasPicture>& picture, std::size_t index,
                          const QRectF& target) {
    QPaintEngine* engine = painter.paintEngine();
    if (!picture || !engine || engine->type() != QPaintEngine::OpenGL2 || QOpenGLContext::currentContext() != context_)
        return false;
    if (index >= picture->levels().size()) return false;
    adoptFinished();
    sweep();
    auto [it, added] = entries_.try_emplace(picture.get());
    Entry& entry = it->second;
    if (added) {
        entry.picture = picture;
        entry.serial = ++serial_;
        entry.levels.resize(picture->levels().size());
    }
    Level& wanted = entry.levels[index];
    // The size is noted before the level can be complete, because drawTiles scales by it and the
    // worker's result doesn't carry it.
    wanted.width = picture->levels()[index].width();
    wanted.height = picture->levels()[index].height();
    if (!wanted.complete && !wanted.requested) {
        // Draw runs on every repaint, so this flag keeps a level from being queued again while it
        // is under way.
        wanted.requested = true;
        if (worker_) {
            {
                std::lock_guard lock(mutex_);
                // The texture size is worked out here because it may query the host's context,
                // which is current on this thread and not on the worker's.
                jobs_.push_back({picture.get(), entry.serial, picture, index, maxTextureSize()});
            }
            wake_.notify_one();
        }
    }
    if (!wanted.complete && !worker_) {
        uploadBands(*picture, index, wanted);
        // The next band goes up in the next frame.
        if (!wanted.complete) QMetaObject::invokeMethod(&receiver_, update_, Qt::QueuedConnection);
    }

    // The level asked for; else the nearest larger one on the GPU; else the nearest smaller.
    const Level* shown = wanted.complete ? &wanted : nullptr;
    // Larger levels win even when a smaller one is nearer: asked for level 2 with only 0 and 3
    // uploaded, this looks at 1, then 0, and draws 0.
    for (std::size_t i = index; !shown && i-- > 0;)
        if (entry.levels[i].complete) shown = &entry.levels[i];
    for (std::size_t i = index + 1; !shown && i < entry.levels.size(); ++i)
        if (entry.levels[i].complete) shown = &entry.levels[i];
    if (shown) {
        drawTiles(painter, *shown, target);
        return true;
    }
    // Nothing of it is up yet: a small level stands in, uploaded by the painter.
    const auto& levels = picture->levels();
    // If no level is small enough the last one is used. The index check above has shown that there
    // is at least one. Of 1500 x 1000 and 750 x 500, the first has too many pixels and the second
    // is taken.
    std::size_t small = levels.size() - 1;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (std::int64_t(levels[i].width()) * levels[i].height() <= kStandInPixels) {
            small = i;
            break;
        }
    painter.drawImage(target, levels[small]);
    return true;
}

void CanvasTextures::createProgramIfNeeded() {
    if (program_) return;
    auto* f = context_->functions();
    auto compile = [f](GLenum type, const char* source) {
        GLuint shader = f->glCreateShader(type);
        f->glShaderSource(shader, 1, &source, nullptr);
        f->glCompileShader(shader);
        GLint ok = 0;
        f->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) VX_LOG_ERROR("The canvas's picture shader did not compile");
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = f->glCreateProgram();
    f->glAttachShader(program_, vertex);
    f->glAttachShader(program_, fragment);
    // Locations take effect only at linking, so they are bound before it. drawTiles relies on 0
    // for positions and 1 for texture coordinates.
    f->glBindAttribLocation(program_, 0, "position");
    f->glBindAttribLocation(program_, 1, "texCoord");
    f->glLinkProgram(program_);
    // The program keeps them until it goes.
    f->glDeleteShader(vertex);
    f->glDeleteShader(fragment);
    textureUniform_ = f->glGetUniformLocation(program_, "picture");
    opacityUniform_ = f->glGetUniformLocation(program_, "opacity");
}

// Draws each tile as a strip of two triangles, mapped from level pixels through the target and the
// painter's transform to device pixels. The level must be complete and have its size set.
void CanvasTextures::drawTiles(QPainter& painter, const Level& level, const QRectF& target) {
    const QPaintDevice* device = painter.device();
    const double dpr = device->devicePixelRatioF();
    const double width = std::lround(device->width() * dpr), height = std::lround(device->height() * dpr);
    if (width <= 0 || height <= 0) return;
    // Device pixels, y down.
    const QTransform toDevice = painter.transform() * QTransform::fromScale(dpr, dpr);
    const bool clipped = painter.hasClipping();
    const QRectF clip = clipped ? toDevice.mapRect(painter.clipBoundingRect()) : QRectF();
    const float opacity = float(painter.opacity());

    // The painter gives up the GL state here and takes it back at endNativePainting, so there must
    // be no return in between.
    painter.beginNativePainting();
    auto* f = context_->functions();
    createProgramIfNeeded();
    f->glViewport(0, 0, GLsizei(width), GLsizei(height));
    if (clipped) {
        // The pixels whose centres the clip covers, as the raster canvas takes them.
        const int x0 = CanvasPainter::firstPixelAfter(clip.left()), x1 = CanvasPainter::firstPixelAfter(clip.right());
        const int y0 = CanvasPainter::firstPixelAfter(clip.top()), y1 = CanvasPainter::firstPixelAfter(clip.bottom());
        f->glEnable(GL_SCISSOR_TEST);
        // GL counts the scissor from the bottom: with a height of 600 and rows 100 to 250, it
        // starts at 350 and is 150 high. An empty clip gives a zero size, and nothing is drawn.
        f->glScissor(x0, int(height) - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else {
        f->glDisable(GL_SCISSOR_TEST);
    }
    // At full opacity the picture simply replaces what is below, so blending is left off.
    if (opacity < 1) {
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        f->glDisable(GL_BLEND);
    }
    f->glUseProgram(program_);
    f->glUniform1i(textureUniform_, 0);
    f->glUniform1f(opacityUniform_, opacity);
    f->glActiveTexture(GL_TEXTURE0);
    // Client-side arrays: no buffer object may be bound while they are read.
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    f->glEnableVertexAttribArray(0);
    f->glEnableVertexAttribArray(1);
    const double sx = target.width() / level.width, sy = target.height() / level.height;
    // The level's outer edges reach a pixel of it further, its edge pixels
    // repeated, and the clip cuts the picture where the painter's clip says:
    // an edge that ends on half a device pixel would otherwise be taken or
    // left by the rasteriser's own rule, not by the raster canvas's.
    const double reach = clipped ? 1 : 0;
    for (const Tile& tile : level.tiles) {
        const double x0 = tile.x == 0 ? -reach : tile.x, y0 = tile.y == 0 ? -reach : tile.y;
        const double x1 = tile.x + tile.width == level.width ? level.width + reach : tile.x + tile.width;
        const double y1 = tile.y + tile.height == level.height ? level.height + reach : tile.y + tile.height;
        // The order is top left, top right, bottom left, bottom right, as a triangle strip needs;
        // the texture coordinates below must keep the same order.
        const QPointF corners[4] = {
            {target.x() + x0 * sx, target.y() + y0 * sy},
            {target.x() + x1 * sx, target.y() + y0 * sy},
            {target.x() + x0 * sx, target.y() + y1 * sy},
            {target.x() + x1 * sx, target.y() + y1 * sy},
        };
        GLfloat positions[8];
        for (int i = 0; i < 4; ++i) {
            const QPointF p = toDevice.map(corners[i]);
            // Maps device pixels to GL's -1 to 1, turning y over: in a width of 800, x 200 becomes
            // -0.5, and y 0 becomes 1, the top.
            positions[2 * i] = GLfloat(2 * p.x() / width - 1);
            positions[2 * i + 1] = GLfloat(1 - 2 * p.y() / height);
        }
        // The tile's own pixels, inside its border (and past the level's edges).
        const GLfloat s0 = GLfloat((tile.left + x0 - tile.x) / tile.textureWidth),
                      s1 = GLfloat((tile.left + x1 - tile.x) / tile.textureWidth);
        // For a last tile at y 1022 with 456 rows in a texture of 457, t runs from 1/457 to 1 when
        // unclipped: the border row is not shown itself, only read by the filter at the seam.
        const GLfloat t0 = GLfloat((tile.top + y0 - tile.y) / tile.textureHeight),
                      t1 = GLfloat((tile.top + y1 - tile.y) / tile.textureHeight);
        const GLfloat coordinates[] = {s0, t0, s1, t0, s0, t1, s1, t1};
        f->glBindTexture(GL_TEXTURE_2D, tile.texture);
        f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    f->glDisableVertexAttribArray(0);
    f->glDisableVertexAttribArray(1);
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glUseProgram(0);
    f->glDisable(GL_BLEND);
    f->glDisable(GL_SCISSOR_TEST);
    painter.endNativePainting();
}

// The worker is stopped first, so nothing can be added to the finished list after it is emptied. A
// second call, as from the destructor, finds nothing left to delete.
void CanvasTextures::release() {
    stopWorker();
    {
        std::lock_guard lock(mutex_);
        for (Finished& done : finished_) pendingDeletes_.push_back(std::move(done.tiles));
        finished_.clear();
    }
    // GL calls act on whatever context is current, so the deletions are made only when it is the
    // host's.
    const bool current = QOpenGLContext::currentContext() == context_;
    if (current) {
        for (auto& tiles : pendingDeletes_) deleteTiles(tiles);
        for (auto& [key, entry] : entries_)
            for (Level& level : entry.levels) deleteTiles(level.tiles);
        if (program_) context_->functions()->glDeleteProgram(program_);
    }
    pendingDeletes_.clear();
    entries_.clear();
    // Zero makes createProgramIfNeeded build the program again if something is drawn later.
    program_ = 0;
}

}  // namespace vx::canvas
