/*
 * Loads FFmpeg's shared libraries with dlopen and resolves every listed function into one
 * Functions table, once per process. binding() takes a lock-free acquire load when a table is
 * already published; otherwise it locks the mutex, checks again and then calls bind. A table is
 * published even when loading failed, so later calls rethrow the same failure instead of trying
 * again. reloadForTesting swaps in a new table under the same mutex and keeps the old one
 * reachable.
 */
#include "platform/media/FfmpegLibraries.h"

#include "platform/media/MediaError.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace ff {
namespace {

// What one load gave: the functions, or why there are none.
struct Binding
{
    Functions functions;
    // Empty exactly when every library opened and every function resolved.
    std::string failure;
    // The binding a reload replaced, kept reachable rather than lost.
    const Binding *replaced = nullptr;
};

// Never freed: threads may still decode while the process exits, after its statics are gone.
std::atomic<const Binding *> g_binding{nullptr};
std::mutex g_loading;

// Opens the libraries in enum order and never closes them. Always returns a new heap Binding, even
// one that records a failure.
Binding *bind(const LibraryFiles &files)
{
    auto *binding = new Binding;
    std::array<void *, libraryCount> handles{};
    for (std::size_t i = 0; i < libraryCount; ++i) {
        // RTLD_NOW makes a library whose own dependencies are missing fail here rather than at a
        // later call. RTLD_LOCAL keeps its symbols out of the global namespace, which is why
        // lookups go through the handle.
        handles[i] = ::dlopen(files[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char *reason = ::dlerror();
            // dlerror() may return null, so the fallback text names the file.
            binding->failure = reason ? reason : files[i] + " cannot be opened";
            return binding;
        }
    }
    // Does nothing after the first failure, so the message names the first missing function.
    const auto resolve = [&](Library library, const char *name, auto &pointer) {
        if (!binding->failure.empty())
            return;
        const std::size_t index = std::size_t(library);
        ::dlerror();
        void *symbol = ::dlsym(handles[index], name);
        if (!symbol)
            binding->failure = files[index] + " has no function " + name;
        else
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    };
// Each entry becomes a resolve call that fills the member of the same name, cast to that member's
// pointer type.
#define VANTRELL_FFMPEG_RESOLVE(library, name) resolve(Library::library, #name, binding->functions.name);
    VANTRELL_FFMPEG_FUNCTIONS(VANTRELL_FFMPEG_RESOLVE)
#undef VANTRELL_FFMPEG_RESOLVE
    // The encoder reports statistics at every close; errors still show.
    if (binding->failure.empty())
        binding->functions.av_log_set_level(AV_LOG_ERROR);
    return binding;
}

const Binding &binding()
{
    // The acquire pairs with the release store below, so a published Binding's fields are fully
    // visible without the lock.
    if (const Binding *loaded = g_binding.load(std::memory_order_acquire))
        return *loaded;
    std::lock_guard lock(g_loading);
    // Relaxed is enough here: every store happens under this same mutex.
    const Binding *loaded = g_binding.load(std::memory_order_relaxed);
    if (!loaded) {
        loaded = bind(installedLibraryFiles());
        // Published whether or not bind failed.
        g_binding.store(loaded, std::memory_order_release);
    }
    return *loaded;
}

}

const Functions &functions()
{
    const Binding &loaded = binding();
    // A failed load throws on this call and on every later one.
    if (!loaded.failure.empty())
        throw MediaError::librariesUnavailable(loaded.failure);
    return loaded.functions;
}

LibraryFiles installedLibraryFiles()
{
    LibraryFiles files;
    // The major version comes from the headers compiled against, so the loaded structs match them.
    files[std::size_t(Library::avutil)] = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    files[std::size_t(Library::swresample)] = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
    files[std::size_t(Library::avcodec)] = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    files[std::size_t(Library::avformat)] = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    files[std::size_t(Library::avfilter)] = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
    return files;
}

void reloadForTesting(const LibraryFiles &files)
{
    std::lock_guard lock(g_loading);
    // The one before stays: a caller may still hold its functions.
    Binding *next = bind(files);
    // Chains the previous table instead of freeing it.
    next->replaced = g_binding.load(std::memory_order_relaxed);
    g_binding.store(next, std::memory_order_release);
}

}
