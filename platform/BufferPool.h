#pragma once
// Large blocks of memory kept after use, so that a render asking again for
// blocks of the sizes it just freed gets them back without the kernel
// mapping and zeroing fresh pages: at screen size a slider's render spends
// more time taking page faults on its working buffers than filtering them.
// Only blocks of kMinimumBytes and more are kept, up to a capacity in bytes
// (kMaximumCapacity, or a quarter of the memory available at first use when
// that is less); when a block would overflow it, the least recently kept ones
// go first, and a block larger than the whole capacity is freed at once.
// A full-size render suspends the pool (Suspension): its buffers are the
// photograph's size, and keeping them beside the blocks the render asks for
// next would raise a batch's peak memory. Suspended, the pool keeps a freed
// block only until the next request of a megabyte or more: one of about its
// size takes it back (the effects of a render ask for photograph-sized
// buffers one after another, and every fresh one costs the kernel clearing
// its pages); for any other, the smallest larger kept block the C library
// mapped on its own is shrunk into the new one (its pages are kept, not
// cleared again) and everything else kept is freed first, so a kept block
// never stands beside a new one. The last suspension's end frees what is kept.
//
// Blocks come from malloc and may be handed to free() by whoever holds them;
// give() takes any block malloc returned. Thread-safe: one mutex, taken
// twice per block of a megabyte or more.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vx {

class BufferPool {
public:
    static constexpr std::size_t kMinimumBytes = std::size_t(1) << 20;
    // What a screen-sized render of the noise-reduction chain frees and asks
    // for again (its block-matching tiles, guided filters and outputs).
    static constexpr std::size_t kMaximumCapacity = std::size_t(1) << 30;

    // The process's pool.
    static BufferPool& shared();

    explicit BufferPool(std::size_t capacity);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // An uninitialised block of at least `bytes` bytes (a kept one when one of
    // about that size is there); null when memory is short.
    void* take(std::size_t bytes);
    // Keeps or frees a block from take() or malloc (null is ignored).
    void give(void* block);

    // Frees every kept block (memory is short, or the photograph is closed).
    void drain();
    // Capacity 0 keeps nothing; lowering it frees what no longer fits.
    void setCapacity(std::size_t bytes);
    std::size_t capacity() const;
    // Bytes held in kept blocks.
    std::size_t keptBytes() const;

    // While one exists, the pool keeps a block only until the next request
    // (see above); it drains when made and when the last one ends. Nestable.
    class Suspension {
    public:
        explicit Suspension(BufferPool& pool);
        ~Suspension();
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        BufferPool& pool_;
    };

    // Frees with give(); for unique_ptr.
    struct Giver {
        void operator()(void* block) const { BufferPool::shared().give(block); }
    };
    // `count` uninitialised floats from the shared pool, given back when released.
    using Floats = std::unique_ptr<float[], Giver>;
    static Floats takeFloats(std::size_t count);

private:
    struct Impl;
    std::size_t capacity_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx
