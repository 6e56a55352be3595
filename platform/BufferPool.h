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
// photograph's size, and every fresh one costs the kernel clearing its pages,
// but keeping them beyond need would raise a batch's peak memory. Suspended,
// the pool counts the bytes its holders hold (blocks from take() not yet
// given back) and the most they have held at once since the suspension began:
// a freed block is kept as long as held and kept bytes together stay at or
// under that high-water mark, so what is kept only fills memory the render
// already reached. A request takes back a kept block of about its size; else
// the smallest larger kept block the C library mapped on its own is shrunk
// into it (its pages are kept, not cleared again); else a fresh block is
// made: kept blocks inside the C library's heap go back to it first (it
// serves new blocks from them), and when held, kept and new bytes would pass
// the mark, the least recently kept mapped blocks are freed too. The capacity does not bound what a
// suspended pool keeps; the last suspension's end frees what is kept.
// Blocks are never grown: a grown block may move, and a move to another
// offset within a huge page splits its huge pages into small ones.
//
// Blocks come from malloc and may be handed to free() by whoever holds them
// (the pool then counts them as held: it keeps less, never more); give()
// takes any block malloc returned. Thread-safe: one mutex, taken when a block
// of a megabyte or more is given, and when one is taken (twice when it is made).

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
    // Bytes in blocks of kMinimumBytes and more that take() handed out and
    // that have not been given back.
    std::size_t heldBytes() const;

    // While one exists, the pool keeps freed blocks only under the holders'
    // high-water mark (see above); it drains when made and when the last one
    // ends. Nestable.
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
