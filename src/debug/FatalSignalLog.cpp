#include "debug/FatalSignalLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGFPE, SIGABRT, SIGBUS, SIGILL};
constexpr int MAX_FRAMES = 64;
// The other threads are asked for their stacks with this signal.
const int STACK_REQUEST = SIGRTMIN + 3;

int g_fd = -1;
std::atomic<int> g_dumping {0};
std::atomic<int> g_answers {0};
// The thread writing the report, its signal, and whether it has finished.
std::atomic<long> g_dumper {0};
std::atomic<int> g_signal {0};
std::atomic<int> g_done {0};
// A report that takes longer (an unwinder stuck on a broken stack) is cut
// short, so the process still ends.
constexpr unsigned WATCHDOG_SECONDS = 10;
constexpr size_t ALTERNATE_STACK = 64 * 1024;
// Serialises the threads' writes into the log.
std::atomic_flag g_writing = ATOMIC_FLAG_INIT;

void put(const char *text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(g_fd, text, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        left -= size_t(written);
    }
}

void putNumber(long long value)
{
    char digits[24];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && at > 1);
    if (negative)
        digits[--at] = '-';
    put(digits + at);
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

void writeStack(const char *title, long tid)
{
    while (g_writing.test_and_set(std::memory_order_acquire)) { }
    put(title);
    putNumber(tid);
    put(":\n");
    void *frames[MAX_FRAMES];
    const int count = backtrace(frames, MAX_FRAMES);
    backtrace_symbols_fd(frames, count, g_fd);
    g_writing.clear(std::memory_order_release);
}

void onStackRequest(int)
{
    const int saved = errno;
    if (g_dumping.load() != 0 && g_fd >= 0)
        writeStack("Thread ", long(syscall(SYS_gettid)));
    g_answers.fetch_add(1);
    errno = saved;
}

// Asks every other thread of the process for its stack and waits a moment
// for the answers; threads that block the request are simply missing.
void dumpOtherThreads(long self)
{
    const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    int asked = 0;
    char buffer[4096];
    const pid_t pid = getpid();
    for (;;) {
        const long read = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (read <= 0)
            break;
        for (long offset = 0; offset < read;) {
            struct Entry
            {
                unsigned long long ino;
                long long off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto *entry = reinterpret_cast<const Entry *>(buffer + offset);
            offset += entry->reclen;
            long tid = 0;
            bool number = entry->name[0] != '\0';
            for (const char *c = entry->name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    number = false;
                    break;
                }
                tid = tid * 10 + (*c - '0');
            }
            if (!number || tid == self)
                continue;
            if (syscall(SYS_tgkill, pid, tid, STACK_REQUEST) == 0)
                ++asked;
        }
    }
    close(dir);
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (g_answers.load() >= asked)
            break;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > 1000)
            break;
        const timespec pause {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Ends the process by `signal`'s default action, also from a handler in
// which it is blocked.
[[noreturn]] void dieBy(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void onWatchdog(int)
{
    if (g_fd >= 0)
        put("=== the report took too long and was cut short ===\n");
    dieBy(g_signal.load() ? g_signal.load() : SIGABRT);
}

void onFatalSignal(int signal)
{
    const long self = long(syscall(SYS_gettid));
    if (g_dumping.exchange(1) != 0) {
        if (g_dumper.load() == self) {
            // A fault while writing the report (inside the unwinder, say):
            // what was written stays, and the process ends at once.
            if (g_fd >= 0)
                put("=== a second fatal signal while writing the report ===\n");
            dieBy(g_signal.load());
        }
        // Another thread crashing meanwhile waits until the first report
        // is complete, which ends the process; it never cuts it short.
        while (g_done.load() == 0) {
            const timespec pause {0, 10000000};
            nanosleep(&pause, nullptr);
        }
        dieBy(signal);
    }
    g_dumper.store(self);
    g_signal.store(signal);
    if (g_fd >= 0) {
        struct sigaction watchdog
        {
        };
        watchdog.sa_handler = onWatchdog;
        sigemptyset(&watchdog.sa_mask);
        watchdog.sa_flags = SA_ONSTACK;
        sigaction(SIGALRM, &watchdog, nullptr);
        alarm(WATCHDOG_SECONDS);
        put("\n=== Fatal signal ");
        putNumber(signal);
        put(" (");
        put(signalName(signal));
        put(") in process ");
        putNumber(getpid());
        put(" at unix time ");
        putNumber((long long)time(nullptr));
        put(" ===\n");
        writeStack("Crashing thread ", self);
        dumpOtherThreads(self);
        put("=== end ===\n");
        fsync(g_fd);
    }
    g_done.store(1);
    // The default action ends the process with this signal once the handler
    // returns (the signal stays blocked until then).
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// One thread's alternate signal stack, freed when the thread ends.
struct AlternateStack
{
    void *memory = nullptr;
    ~AlternateStack()
    {
        if (!memory)
            return;
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        free(memory);
    }
};

} // namespace

bool FatalSignalLog::enable(const QString &path, QString *error)
{
    if (g_fd >= 0)
        return true;
    const int fd = open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // A log an older version made with the umask's mode.
    fchmod(fd, 0600);
    g_fd = fd;

    // backtrace() loads its unwinder on first use, which allocates: do that
    // now, never inside a handler.
    void *warm[2];
    backtrace(warm, 2);

    // A stack overflow leaves no stack for the handler: give it one.
    prepareThread();

    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int signal : FATAL_SIGNALS)
        sigaction(signal, &action, nullptr);

    struct sigaction request
    {
    };
    request.sa_handler = onStackRequest;
    sigemptyset(&request.sa_mask);
    request.sa_flags = SA_RESTART;
    sigaction(STACK_REQUEST, &request, nullptr);
    return true;
}

bool FatalSignalLog::isEnabled()
{
    return g_fd >= 0;
}

void FatalSignalLog::prepareThread()
{
    thread_local AlternateStack stack;
    if (stack.memory)
        return;
    stack_t current {};
    // A thread that has one already (the sanitizers give theirs) keeps it.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack.memory = malloc(ALTERNATE_STACK);
    if (!stack.memory)
        return;
    stack_t alternate {};
    alternate.ss_sp = stack.memory;
    alternate.ss_size = ALTERNATE_STACK;
    if (sigaltstack(&alternate, nullptr) != 0) {
        free(stack.memory);
        stack.memory = nullptr;
    }
}
