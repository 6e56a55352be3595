#include "engine/DecoderService.h"

#include "engine/RawLoader.h"
#include "engine/VXImage.h"

#include "platform/DecoderChannel.h"
#include "platform/DecoderProcess.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageHeader.h"
#include "platform/metadata/ImageMetadataReader.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/MemoryBudget.h"
#include "platform/PropertyList.h"
#include "platform/TextEncoding.h"

#include <libraw/libraw.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUENARA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUENARA_SANITIZED 1
#endif
#endif
#ifdef QUENARA_SANITIZED
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/common_interface_defs.h>
#endif

using vx::Dictionary;
using vx::Value;

namespace {

constexpr int kSocket = 3;

// Set by the program from its memory budget (DecoderProcess): the address
// space for the libraries and the decoders' state, and the largest image.
std::uint64_t g_baseMemory = std::uint64_t(2) << 30;
std::uint64_t g_maxPixels = vx::kMaxDecodedPixels;
std::vector<std::pair<int, std::string>> g_log;

void collectLog(vx::LogLevel level, const char* line) { g_log.emplace_back(int(level), line); }

// The pixels of the image the current request works on, once its header is
// known (0 before): the address space follows it, within the budget.
std::uint64_t g_declaredPixels = 0;

// The address space the helper may take: what decoding the largest image the
// program allows needs, and once a file's header is read, what decoding the
// image it declares needs, if that is less. Sanitizer runtimes reserve
// terabytes of address space, so their builds rely on the pixel ceiling alone.
void limitMemory(std::uint64_t maxPixels) {
    g_maxPixels = std::min(maxPixels, vx::kMaxDecodedPixels);
#ifndef QUENARA_SANITIZED
    rlimit r{};
    if (::getrlimit(RLIMIT_AS, &r) != 0) return;
    const std::uint64_t pixels = g_declaredPixels ? std::min(g_declaredPixels, g_maxPixels) : g_maxPixels;
    const std::uint64_t wanted = g_baseMemory + pixels * vx::kDecodeBytesPerPixel;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? wanted : std::min<std::uint64_t>(wanted, r.rlim_max);
    ::setrlimit(RLIMIT_AS, &r);
#endif
}

// From here on the helper holds only what the declared image needs.
void limitMemoryToDeclared(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return;
    g_declaredPixels = width * height;
    limitMemory(g_maxPixels);
}

// The memory the program has to spare, as its last request said (none said: unknown).
std::optional<std::uint64_t> g_availableBytes;

std::uint64_t roundedMB(std::uint64_t bytes) { return bytes / (1 << 20) + (bytes % (1 << 20) >= (1 << 19) ? 1 : 0); }

// Whether an image of this many pixels may be decoded here at all.
vx::Status allowPixels(std::uint64_t width, std::uint64_t height) {
    std::uint64_t pixels = 0;
    const bool overflow = __builtin_mul_overflow(width, height, &pixels);
    if (!overflow && pixels <= g_maxPixels) return {};
    const auto w = (unsigned long long)width, h = (unsigned long long)height;
    const std::uint64_t needed = vx::MemoryBudget::bytesNeeded(width, height);
    if (!overflow && pixels > vx::kMaxDecodedPixels)
        VX_LOG_ERROR("The image declares %llu x %llu pixels, more than the %llu any image may have", w, h,
                     (unsigned long long)vx::kMaxDecodedPixels);
    else if (g_availableBytes && needed != UINT64_MAX)
        VX_LOG_ERROR(
            "The image declares %llu x %llu pixels: %llu MB needed, %llu MB available in this computer's "
            "memory",
            w, h, (unsigned long long)roundedMB(needed), (unsigned long long)roundedMB(*g_availableBytes));
    else
        VX_LOG_ERROR("The image declares %llu x %llu pixels, more than this computer's memory holds", w, h);
    return vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "The image is too large.");
}

// Text a property list can carry (strict UTF-8 without NUL): anything else
// would fail the answer as a whole.
bool isValidUTF8(const std::string& s) { return vx::PropertyList::isStorableString(s); }

// A log line for display: bytes that are not UTF-8 (a file name, say) shown
// as U+FFFD, so that the line reaches the program.
std::string displayable(const std::string& s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = 1;
        while (n <= 4 && i + n <= s.size() && !isValidUTF8(s.substr(i, n))) ++n;
        if (n <= 4 && i + n <= s.size()) {
            out.append(s, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Metadata may hold text that is not UTF-8 (a camera's Latin-1 "é", a NUL
// inside), which a property list cannot carry: it is carried converted, its
// stray bytes read as Latin-1.
std::string carriedText(const std::string& s) { return isValidUTF8(s) ? s : vx::TextEncoding::utf8FromStrays(s); }

Value sanitized(const Value& v) {
    if (const std::string* s = v.string()) {
        if (isValidUTF8(*s)) return v;
        std::string text = carriedText(*s);
        return text.empty() ? Value() : Value(std::move(text));
    }
    if (const Dictionary* d = v.dictionary()) {
        Dictionary out;
        for (const auto& [key, value] : *d) {
            const std::string name = carriedText(key);
            if (name.empty()) continue;
            Value clean = sanitized(value);
            if (!clean.isNull()) out.set(name, std::move(clean));
        }
        return Value(std::move(out));
    }
    if (const vx::Array* a = v.array()) {
        vx::Array out;
        for (const Value& item : *a) {
            Value clean = sanitized(item);
            if (!clean.isNull()) out.push_back(std::move(clean));
        }
        return Value(std::move(out));
    }
    return v;
}

// The decoder's dictionary as a property list carries it. Its XMP packet is
// text by the rules of XMP, as the metadata reader converts it (it has made
// it UTF-8 already); a packet of which nothing is left is said.
Value sanitizedProperties(Dictionary properties) {
    if (Value* packet = properties.find(vx::kImagePropertyXMPPacket);
        packet && packet->string() && !isValidUTF8(*packet->string())) {
        std::string text = vx::TextEncoding::utf8FromXMP(*packet->string());
        if (!text.empty() && isValidUTF8(text)) {
            *packet = Value(std::move(text));
        } else {
            VX_LOG_NOTICE("The photo's XMP packet is left out: it is not text in an encoding XMP allows");
            properties.remove(vx::kImagePropertyXMPPacket);
        }
    }
    return sanitized(Value(std::move(properties)));
}

// The source's metadata blocks are as large as their writers made them; an
// answer must fit the channel, with room for the log lines that go with it.
// Blocks that do not fit are left out, the largest first: the photo opens
// with its pixels and the rest, and the user is told.
void fitMetadataToChannel(Dictionary& properties) {
    constexpr std::size_t kRoom = std::size_t(1) << 20;
    static const char* const kBlocks[] = {vx::kImagePropertyXMPPacket, vx::kImagePropertyIPTCData,
                                          vx::kImagePropertyExifBlock};
    auto sizeOf = [&](const char* key) -> std::size_t {
        const Value* v = properties.find(key);
        if (!v) return 0;
        if (v->string()) return v->string()->size();
        return v->data() ? v->data()->size() : 0;
    };
    for (;;) {
        auto encoded = vx::PropertyList::writeBinary(Value(properties));
        if (encoded && encoded->size() + kRoom <= vx::DecoderChannel::kMaxMessageBytes) return;
        const char* largest = nullptr;
        for (const char* key : kBlocks)
            if (sizeOf(key) > 0 && (!largest || sizeOf(key) > sizeOf(largest))) largest = key;
        if (!largest) return;
        const char* what = largest == vx::kImagePropertyXMPPacket  ? "XMP packet"
                           : largest == vx::kImagePropertyIPTCData ? "IPTC record"
                                                                   : "EXIF block";
        VX_LOG_NOTICE("The photo's %s (%.1f MB) is left out: it is larger than the decoder can hand over", what,
                      double(sizeOf(largest)) / 1e6);
        properties.remove(largest);
    }
}

// What the libraries write to the standard streams (libpng's "libpng error:
// ..." lines and the like) is kept in a memory file and goes to the program
// with the next answer, as its log lines at debug level: a terminal shows the
// program's own lines. A sanitizer build's reports go on to the terminal
// through a copy of standard error made before.
int g_outputFd = -1;

#ifdef QUENARA_SANITIZED
// Each sanitizer runtime a build loads keeps a report file of its own (the
// address and the undefined-behaviour ones are two libraries): each is told.
void sendSanitizerReportsTo(int fd) {
    void* const target = reinterpret_cast<void*>(std::intptr_t(fd));
    __sanitizer_set_report_fd(target);
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "san.so")) return 0;
            if (void* runtime = ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD)) {
                using SetReportFd = void (*)(void*);
                if (auto set = reinterpret_cast<SetReportFd>(::dlsym(runtime, "__sanitizer_set_report_fd"))) set(data);
                ::dlclose(runtime);
            }
            return 0;
        },
        target);
}
#endif

void captureStandardStreams() {
    const int fd = ::memfd_create("quenara-decoder-output", MFD_CLOEXEC);
    if (fd < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef QUENARA_SANITIZED
    const int reports = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    if (reports < 0) {
        ::close(fd);
        return;
    }
    sendSanitizerReportsTo(reports);
#endif
    const bool ok = ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
    if (ok)
        g_outputFd = fd;
    else
        ::close(fd);
}

void collectStandardStreams() {
    if (g_outputFd < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    // The streams share the memory file's offset: what they wrote lies before it.
    const off_t end = ::lseek(g_outputFd, 0, SEEK_CUR);
    if (end <= 0) return;
    constexpr off_t kKept = 64 << 10;  // a library that writes more says nothing new
    std::string text(std::size_t(std::min(end, kKept)), '\0');
    const ssize_t n = ::pread(g_outputFd, text.data(), text.size(), 0);
    text.resize(n > 0 ? std::size_t(n) : 0);
    if (::ftruncate(g_outputFd, 0) == 0) ::lseek(g_outputFd, 0, SEEK_SET);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string line = text.substr(start, stop - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) g_log.emplace_back(int(vx::LogLevel::Debug), std::move(line));
        start = stop + 1;
    }
}

void reply(Dictionary body, int fd = -1) {
    collectStandardStreams();
    vx::Array log;
    for (auto& [level, line] : g_log)
        log.push_back(Value(vx::Array{Value(level), Value(isValidUTF8(line) ? line : displayable(line))}));
    g_log.clear();
    if (!log.empty()) body.set("log", Value(std::move(log)));
    if (!vx::DecoderChannel::send(kSocket, body, fd)) std::_Exit(0);  // the program is gone
}

void replyError(const vx::Error& error) {
    Dictionary body;
    body.set("error", Value(error.code()));
    body.set("detail", Value(isValidUTF8(error.localizedDescription()) ? error.localizedDescription() : "?"));
    // A decode that ran out of memory is told as such, not as an image too large in itself.
    if (error.code() == vx::kErrorTooLarge && error.localizedDescription() == vx::kDecoderOutOfMemoryText)
        body.set("memory", Value(true));
    reply(std::move(body));
}

// The pixels being made, in a memory file that goes to the program.
int g_pixelFd = -1;

void* sharedBlock(std::size_t bytes) {
    if (g_pixelFd >= 0) ::close(g_pixelFd);
    g_pixelFd = -1;
    auto memory = vx::DecoderChannel::createSharedMemory(bytes);
    if (!memory) return nullptr;
    g_pixelFd = memory->fd;
    return memory->address;
}

VXImage::Pixels sharedPixels(std::size_t width, std::size_t height) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(width, height, &bytes) || __builtin_mul_overflow(bytes, std::size_t(16), &bytes))
        return nullptr;
    void* p = sharedBlock(bytes);
    return p ? VXImage::Pixels(static_cast<float*>(p), VXImage::FreePixels{bytes ? bytes : 1}) : nullptr;
}

vx::Bitmap::Data sharedBytes(std::size_t bytes) {
    void* p = sharedBlock(bytes);
    return p ? vx::Bitmap::Data(static_cast<std::uint8_t*>(p), vx::Bitmap::Free{bytes ? bytes : 1}) : nullptr;
}

// Hands the finished pixels over; the memory file is ours no more.
int takePixelFd() {
    int fd = std::exchange(g_pixelFd, -1);
    if (fd >= 0 && !vx::DecoderChannel::seal(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Encoded bytes the program handed over, mapped for as long as a decoder reads them.
struct Input {
    void* address = nullptr;
    std::size_t length = 0;
    ~Input() { clear(); }
    void clear() {
        if (address) ::munmap(address, length);
        address = nullptr;
        length = 0;
    }
};

vx::Status mapInput(const vx::DecoderChannel::Message& message, Input& input) {
    input.clear();
    const Value* length = message.body.find("length");
    if (message.fd < 0 || !length || length->toInt64() <= 0)
        return vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, "The request names no file and carries no bytes.");
    auto mapped = vx::DecoderChannel::mapReceived(message.fd, std::size_t(length->toInt64()), false);
    if (!mapped) return mapped.error();
    input.address = *mapped;
    input.length = std::size_t(length->toInt64());
    return {};
}

class Session {
public:
    void open(const vx::DecoderChannel::Message& message);
    void decode(const vx::DecoderChannel::Message& message);

private:
    std::unique_ptr<vx::ImageDecoder> decoder_;
    // A file refused on the size it declares; it was never opened.
    std::optional<vx::ImageHeader::Size> refused_;
    Input input_;
};

void Session::open(const vx::DecoderChannel::Message& message) {
    // Each file opened says its notices; the program says them once a photo.
    vx::beginNoticeSubject();
    decoder_.reset();
    refused_.reset();
    const std::optional<std::string> path = vx::DecoderChannel::pathIn(message.body);
    const bool byPath = path.has_value();
    if (byPath) input_.clear();
    else if (auto mapped = mapInput(message, input_); !mapped) return replyError(mapped.error());
    const auto* bytes = static_cast<const std::uint8_t*>(input_.address);
    // Readers that allocate for the whole image as they open never see a
    // file that declares more than the budget: the program hears the size
    // alone, and refuses it as it refuses any other image of that size.
    const auto declared =
        byPath ? vx::ImageHeader::declaredSizeOfFile(*path) : vx::ImageHeader::declaredSize(bytes, input_.length);
    if (declared && !allowPixels(declared->width, declared->height)) {
        refused_ = declared;
        Dictionary properties;
        properties.set(vx::kImagePropertyPixelWidth, Value(static_cast<long long>(declared->width)));
        properties.set(vx::kImagePropertyPixelHeight, Value(static_cast<long long>(declared->height)));
        Dictionary body;
        body.set("properties", Value(std::move(properties)));
        return reply(std::move(body));
    }
    if (declared) limitMemoryToDeclared(declared->width, declared->height);
    auto opened = byPath ? vx::ImageDecoder::openURL(*path) : vx::ImageDecoder::openData(bytes, input_.length);
    if (!opened) return replyError(opened.error());
    decoder_ = std::move(*opened);
    {
        const Dictionary properties = decoder_->properties();
        const Value* w = properties.find(vx::kImagePropertyPixelWidth);
        const Value* h = properties.find(vx::kImagePropertyPixelHeight);
        if (w && h && w->toInt64() > 0 && h->toInt64() > 0)
            limitMemoryToDeclared(std::uint64_t(w->toInt64()), std::uint64_t(h->toInt64()));
    }
    Dictionary body;
    if (decoder_->type()) body.set("type", Value(*decoder_->type()));
    Value properties = sanitizedProperties(decoder_->properties());
    if (properties.dictionary()) fitMetadataToChannel(*properties.dictionary());
    body.set("properties", std::move(properties));
    if (auto icc = decoder_->iccProfile()) body.set("icc", Value(icc));
    reply(std::move(body));
}

void Session::decode(const vx::DecoderChannel::Message& message) {
    if (refused_) return replyError(allowPixels(refused_->width, refused_->height).error());
    if (!decoder_) return replyError(vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, "Nothing is open."));
    const Value* max = message.body.find("maxPixelSize");
    const std::int64_t maxPixelSize = max ? max->toInt64() : 0;
    const vx::Dictionary properties = decoder_->properties();
    const Value* w = properties.find(vx::kImagePropertyPixelWidth);
    const Value* h = properties.find(vx::kImagePropertyPixelHeight);
    if (auto allowed = allowPixels(std::uint64_t(std::max<std::int64_t>(w ? w->toInt64() : 0, 0)),
                                   std::uint64_t(std::max<std::int64_t>(h ? h->toInt64() : 0, 0)));
        !allowed)
        return replyError(allowed.error());
    const Value* reduced = message.body.find("reduced");
    const std::size_t size = std::size_t(std::max<std::int64_t>(maxPixelSize, 0));
    auto bitmap = reduced && reduced->toBool() ? decoder_->decodeReduced(size, sharedBytes)
                                               : decoder_->decode(size, sharedBytes);
    if (!bitmap) return replyError(bitmap.error());
    Dictionary body;
    body.set("width", Value(static_cast<long long>(bitmap->width)));
    body.set("height", Value(static_cast<long long>(bitmap->height)));
    body.set("bitsPerComponent", Value(static_cast<long long>(bitmap->bitsPerComponent)));
    body.set("bitsPerPixel", Value(static_cast<long long>(bitmap->bitsPerPixel)));
    body.set("bytesPerRow", Value(static_cast<long long>(bitmap->bytesPerRow)));
    body.set("alphaInfo", Value(static_cast<long long>(bitmap->alphaInfo)));
    body.set("float", Value(bitmap->floatComponents));
    body.set("colorModel", Value(static_cast<long long>(bitmap->colorModel)));
    if (bitmap->colorSpace) body.set("profile", Value(bitmap->colorSpace->iccProfileRef()));
    const int fd = takePixelFd();
    if (fd < 0) return replyError(vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "No shared memory for the pixels."));
    reply(std::move(body), fd);
    ::close(fd);
}

}  // namespace

namespace {
void rawRequest(const vx::DecoderChannel::Message& message, Input& input);

// Only the program holds the other end of our connection (its end is closed
// on exec, and a helper closes every descriptor but its own): when it hangs
// up, the program is gone or has ended this helper. A decode inside a library
// never looks at the connection, so a thread of its own does, and ends the
// helper on the spot, whatever the decode is doing.
void watchTheProgram() {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return;
    ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(PTHREAD_STACK_MIN, 64 << 10));
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The program's signals are for the thread that works.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    ::pthread_create(
        &thread, &attributes,
        [](void*) -> void* {
            for (;;) {
                pollfd p{kSocket, POLLRDHUP, 0};
                const int rc = ::poll(&p, 1, -1);
                if (rc > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) std::_Exit(0);
                if (rc < 0 && errno != EINTR) std::_Exit(0);
            }
        },
        nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::pthread_attr_destroy(&attributes);
}
}  // namespace

int DecoderService::main(int argc, char** argv) {
    // The helper ends with the program, even in the middle of a decode that
    // would not notice the closed socket for seconds: the kernel kills it when
    // the program's thread that started it ends (one that lasts as long as the
    // program). The program asks for that before this program is even loaded;
    // asked again here for a helper started some other way. A program already
    // gone left us to another parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--parent=", 9) == 0 && ::getppid() != pid_t(std::atoll(argv[i] + 9))) return 0;
    watchTheProgram();
    int cpuSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--memory=", 0) == 0) g_baseMemory = std::strtoull(arg.c_str() + 9, nullptr, 10);
        if (arg.rfind("--max-pixels=", 0) == 0) g_maxPixels = std::strtoull(arg.c_str() + 13, nullptr, 10);
        if (arg.rfind("--cpu=", 0) == 0) cpuSeconds = std::atoi(arg.c_str() + 6);
        if (arg.rfind("--copy-prefix=", 0) == 0) vx::ImageDecoder::setTemporaryCopyPrefix(arg.substr(14));
    }
    // Only the program's socket and the standard streams stay open.
    ::close_range(kSocket + 1, ~0U, 0);
    if (cpuSeconds > 0) {
        rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 5};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
    limitMemory(g_maxPixels);
    // Out of its memory: the exit status tells the program the image was too large.
    std::set_new_handler([] { std::_Exit(3); });
    // A library's allocation that fails with an exception rather than through
    // the handler (std::bad_alloc thrown by hand, no room for a thread's
    // stack) ends the helper the same way; any other uncaught exception
    // aborts it, as it would have.
    std::set_terminate([] {
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::bad_alloc&) {
                std::_Exit(3);
            } catch (const std::system_error& e) {
                if (e.code() == std::errc::not_enough_memory || e.code() == std::errc::resource_unavailable_try_again)
                    std::_Exit(3);
            } catch (...) {}
        }
        std::abort();
    });
    vx::setLogSink(collectLog);
    captureStandardStreams();
    RawLoader::setPixelAllocator(sharedPixels);

    Session session;
    Input rawInput;
    for (;;) {
        auto message = vx::DecoderChannel::receive(kSocket, -1);
        if (!message) return 0;  // the program closed the connection
        const Value* op = message->body.find("op");
        const std::string name = op && op->string() ? *op->string() : std::string();
        // A new file: its size is not known until its header is read.
        if (name != "decode") g_declaredPixels = 0;
        // The program's budget as it stands now.
        if (const Value* max = message->body.find("maxPixels"); max && max->isNumber() && max->toInt64() >= 0)
            limitMemory(std::uint64_t(max->toInt64()));
        if (const Value* a = message->body.find("availableBytes"); a && a->isNumber() && a->toInt64() >= 0)
            g_availableBytes = std::uint64_t(a->toInt64());
        if (name == "open")
            session.open(*message);
        else if (name == "decode")
            session.decode(*message);
        else if (name == "raw")
            rawRequest(*message, rawInput);
        else
            replyError(vx::Error(vx::kVXErrorDomain, vx::kErrorUnsupported, "Unknown request."));
        if (message->fd >= 0) ::close(message->fd);
    }
}

namespace {
void rawRequest(const vx::DecoderChannel::Message& message, Input& input) {
    const std::optional<std::string> path = vx::DecoderChannel::pathIn(message.body);
    if (path) {
        input.clear();
    } else if (auto mapped = mapInput(message, input); !mapped) {
        return replyError(mapped.error());
    }
    DecoderService::raw(message.body, path ? &*path : nullptr, static_cast<const std::uint8_t*>(input.address),
                        input.length);
}
}  // namespace

void DecoderService::raw(const vx::Dictionary& request, const std::string* path, const std::uint8_t* bytes,
                         std::size_t length) {
    // The declared size decides whether the image may be decoded at all.
    {
        RawLoader::Handle probe(path ? RawLoader::loadDataFromPath(*path) : RawLoader::loadDataFromData(bytes, length));
        if (!probe) {
            Dictionary body;
            body.set("opened", Value(false));
            return reply(std::move(body));
        }
        const std::uint64_t visible = std::uint64_t(probe->sizes.width) * probe->sizes.height;
        const std::uint64_t stored = std::uint64_t(probe->sizes.raw_width) * probe->sizes.raw_height;
        if (auto allowed = allowPixels(std::max(visible, stored), 1); !allowed) return replyError(allowed.error());
        limitMemoryToDeclared(std::max(visible, stored), 1);
    }

    VXImage image;
    image.exifData_ = {};
    if (const Value* e = request.find("exif"); e && e->array() && e->array()->size() == 4) {
        const vx::Array& a = *e->array();
        image.exifData_.iso_speed = float(a[0].toDouble());
        image.exifData_.shutter = float(a[1].toDouble());
        image.exifData_.FNumber = float(a[2].toDouble());
        image.exifData_.focal_len = float(a[3].toDouble());
    }
    const Value* w = request.find("width");
    const Value* h = request.find("height");
    const vx::Size size{w ? w->toDouble() : 0.0, h ? h->toDouble() : 0.0};
    vx::Error reason;
    switch (image.loadWithRawDecoderHere(path, bytes, length, size, &reason)) {
    case VXImage::RawLoad::NotOpened: {
        Dictionary body;
        body.set("opened", Value(false));
        return reply(std::move(body));
    }
    case VXImage::RawLoad::Failed: {
        if (reason.localizedDescription().empty())
            return replyError(vx::Error(vx::kVXErrorDomain, vx::kErrorCorruptData, "Camera RAW decoding failed."));
        // An answer, not an error: an error's words are the program's own for its code.
        Dictionary body;
        body.set("opened", Value(true));
        body.set("code", Value(reason.code()));
        body.set("reason", Value(reason.localizedDescription()));
        return reply(std::move(body));
    }
    case VXImage::RawLoad::Loaded: break;
    }
    const CamData cam = image.camData();
    Dictionary body;
    body.set("opened", Value(true));
    body.set("width", Value(static_cast<long long>(image.imageWidth())));
    body.set("height", Value(static_cast<long long>(image.imageHeight())));
    body.set("camData", Value(vx::Bytes(reinterpret_cast<const std::uint8_t*>(&cam),
                                        reinterpret_cast<const std::uint8_t*>(&cam) + sizeof cam)));
    const ExifData& x = image.exifData_;
    body.set("exif", Value(vx::Array{Value(double(x.iso_speed)), Value(double(x.shutter)), Value(double(x.FNumber)),
                                     Value(double(x.focal_len))}));
    body.set("mode", Value(image.mode()));
    const int fd = takePixelFd();
    if (fd < 0) return replyError(vx::Error(vx::kVXErrorDomain, vx::kErrorTooLarge, "No shared memory for the pixels."));
    reply(std::move(body), fd);
    ::close(fd);
}
