#include "debug/ThrowSite.h"

#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>

namespace {

constexpr int MAX_FRAMES = 64;
thread_local void *t_frames[MAX_FRAMES];
thread_local int t_count = 0;

QStringList symbolize(void *const *frames, int count, int skip)
{
    QStringList lines;
    if (count <= skip)
        return lines;
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames + skip, count - skip),
                                                          std::free);
    if (!symbols)
        return lines;
    for (int i = 0; i < count - skip; ++i)
        lines << ThrowSite::readableFrame(symbols.get()[i]);
    return lines;
}

} // namespace

// Every throw of the program passes here first (the executable's definition
// wins over the C++ library's); it notes the stack and throws on.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *thrown, std::type_info *type, void (*destroy)(void *))
{
    using Throw = void (*)(void *, std::type_info *, void (*)(void *));
    static const auto real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!real)
        std::abort();
    t_count = backtrace(t_frames, MAX_FRAMES);
    real(thrown, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

QStringList ThrowSite::lastStack()
{
    // The first frame is the hook itself.
    return symbolize(t_frames, t_count, 1);
}

QStringList ThrowSite::currentStack(int skip)
{
    void *frames[MAX_FRAMES];
    const int count = backtrace(frames, MAX_FRAMES);
    return symbolize(frames, count, skip + 1);
}

QString ThrowSite::readableFrame(const char *symbol)
{
    // "module(mangled+0x12) [0xaddress]"
    const QString line = QString::fromLocal8Bit(symbol);
    const qsizetype open = line.indexOf(u'(');
    const qsizetype plus = line.indexOf(u'+', open);
    const qsizetype close = line.indexOf(u')', open);
    if (open < 0 || plus < 0 || close < 0 || plus > close || plus == open + 1)
        return line;
    const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), std::free);
    const QString function
        = status == 0 && name ? QString::fromLocal8Bit(name.get()) : QString::fromLocal8Bit(mangled);
    return function + QStringLiteral(" at ") + line.left(open) + line.mid(close + 1);
}
